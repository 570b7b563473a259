# SPDX-License-Identifier: MIT
# Installing documentation the way Debian wants it: compressed with gzip -9n
# (no name, no time stamp, so the package is reproducible).
#
#   tamsel_add_man_page(<source> <section>)
#     <source> is a troff page, relative to the calling CMakeLists.txt; a
#     trailing ".in" is dropped and @VAR@ references (for example
#     @PROJECT_VERSION@, @TAMSEL_RELEASE_DATE@) are filled in. The page is
#     installed as <mandir>/man<section>/<name>.gz.
#
#   tamsel_install_gzipped(<file> <destination>)
#     builds <file>.gz with the default target and installs it to <destination>.
include_guard(GLOBAL)
include(GNUInstallDirs)
find_program(TAMSEL_GZIP gzip REQUIRED)

function(tamsel_install_gzipped file destination)
    get_filename_component(name ${file} NAME)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/gzipped)
    add_custom_command(OUTPUT ${work}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
        COMMAND ${CMAKE_COMMAND} -E copy ${file} ${work}/${name}
        COMMAND ${TAMSEL_GZIP} -9nf ${work}/${name}
        DEPENDS ${file}
        VERBATIM)
    string(MAKE_C_IDENTIFIER "gzip_${name}" target)
    add_custom_target(${target} ALL DEPENDS ${work}/${name}.gz)
    install(FILES ${work}/${name}.gz DESTINATION ${destination})
endfunction()

function(tamsel_add_man_page source section)
    get_filename_component(source_path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(page ${source} NAME)
    string(REGEX REPLACE "\\.in$" "" page ${page})
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
    configure_file(${source_path} ${configured} @ONLY)
    tamsel_install_gzipped(${configured} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
