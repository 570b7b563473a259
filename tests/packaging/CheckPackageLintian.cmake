# SPDX-License-Identifier: MIT
# cmake -P script: builds the Debian packages of BUILD_DIR with CPack into
# WORK_DIR and runs packaging/check-package (lintian) on each. Exits 77 (skipped)
# when lintian is missing or the build installs elsewhere than /usr.
cmake_minimum_required(VERSION 3.25)

find_program(LINTIAN lintian)
if(NOT LINTIAN OR NOT PREFIX STREQUAL "/usr")
    message("skipped: needs lintian (scripts/install-deps test) and the /usr prefix, have '${LINTIAN}', '${PREFIX}'")
    cmake_language(EXIT 77)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
    COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    WORKING_DIRECTORY ${BUILD_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# The program's package and the Ansible collection's.
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT result EQUAL 0 OR NOT count EQUAL 2)
    message(FATAL_ERROR "cpack made ${count} packages (${result}):\n${output}")
endif()

foreach(deb ${debs})
    execute_process(COMMAND ${SOURCE_DIR}/packaging/check-package ${deb} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "lintian complains about ${deb}")
    endif()
endforeach()
