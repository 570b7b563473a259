# cmake -P script: installs BUILD_DIR with DESTDIR=STAGE_DIR and checks that
# the desktop entry, its icons, the AppStream metainfo and the settings file
# fit together. Runs the desktop and AppStream validators when they exist.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE_DIR} ${CMAKE_COMMAND} --install ${BUILD_DIR}
    OUTPUT_QUIET
    RESULT_VARIABLE install_result)
if(NOT install_result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${install_result}")
endif()

set(root ${STAGE_DIR}${PREFIX})
set(problems "")
macro(problem text)
    list(APPEND problems "${text}")
endmacro()

# The one desktop entry; its base name is the application id.
file(GLOB desktop_files ${root}/${DATA_DIR}/applications/*.desktop)
list(LENGTH desktop_files desktop_count)
if(NOT desktop_count EQUAL 1)
    message(FATAL_ERROR "expected one desktop entry, found: ${desktop_files}")
endif()
get_filename_component(desktop_name ${desktop_files} NAME)
string(REGEX REPLACE "\\.desktop$" "" app_id ${desktop_name})
file(STRINGS ${desktop_files} exec_line REGEX "^Exec=")
file(STRINGS ${desktop_files} icon_line REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${exec_line}")
string(REGEX REPLACE "^Icon=" "" icon "${icon_line}")

if(NOT program OR NOT EXISTS ${root}/${BIN_DIR}/${program} OR IS_DIRECTORY ${root}/${BIN_DIR}/${program})
    problem("Exec names '${program}', which is not installed in ${BIN_DIR}")
endif()

# Every hicolor size from 16 to 128 px, each PNG really of its size, and the SVG.
if(NOT icon)
    problem("the desktop entry names no icon")
else()
    foreach(size 16 22 24 32 48 64 128)
        set(png ${root}/${DATA_DIR}/icons/hicolor/${size}x${size}/apps/${icon}.png)
        if(NOT EXISTS ${png})
            problem("no ${size}x${size} icon ${icon}.png")
            continue()
        endif()
        file(READ ${png} header LIMIT 24 HEX)
        string(SUBSTRING "${header}" 0 16 signature)
        string(SUBSTRING "${header}" 32 8 width_hex)
        string(SUBSTRING "${header}" 40 8 height_hex)
        math(EXPR width "0x${width_hex}")
        math(EXPR height "0x${height_hex}")
        if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
            problem("${size}x${size}/apps/${icon}.png is not a ${size}x${size} PNG (${width}x${height})")
        endif()
    endforeach()
    if(NOT EXISTS ${root}/${DATA_DIR}/icons/hicolor/scalable/apps/${icon}.svg)
        problem("no scalable icon ${icon}.svg")
    endif()
endif()

# The metainfo carries the same id and points back at the entry and program.
set(metainfo ${root}/${DATA_DIR}/metainfo/${app_id}.metainfo.xml)
if(NOT EXISTS ${metainfo})
    problem("no metainfo named after the desktop entry: ${app_id}.metainfo.xml")
else()
    file(READ ${metainfo} metainfo_text)
    foreach(expected "<id>${app_id}</id>" "<launchable type=\"desktop-id\">${desktop_name}</launchable>"
                     "<binary>${program}</binary>")
        string(FIND "${metainfo_text}" "${expected}" position)
        if(position EQUAL -1)
            problem("the metainfo lacks ${expected}")
        endif()
    endforeach()
endif()

# The shipped settings file offers every key that the program reads.
set(settings ${STAGE_DIR}${SETTINGS_DIR}/tamsel-firmup.conf)
if(NOT EXISTS ${settings})
    problem("no settings file at ${SETTINGS_DIR}/tamsel-firmup.conf")
else()
    file(STRINGS ${settings} settings_lines)
    foreach(key FirmwareServerHost FirmwareServerDirectory FirmwareServerUser FirmwareServerPassword
                FirmwareImageName ReachabilityHost)
        set(found ${settings_lines})
        list(FILTER found INCLUDE REGEX "^${key}=")
        if(found STREQUAL "")
            problem("the settings file lacks ${key}=")
        endif()
    endforeach()
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop_files}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        problem("desktop-file-validate: ${output}")
    endif()
else()
    message(STATUS "desktop-file-validate not found; the entry was not validated")
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI AND EXISTS ${metainfo})
    execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        problem("appstreamcli validate: ${output}")
    endif()
elseif(NOT APPSTREAMCLI)
    message(STATUS "appstreamcli not found; the metainfo was not validated")
endif()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "install layout:\n  ${text}")
endif()
message(STATUS "install layout of ${app_id}: desktop entry, icons, metainfo and settings agree")
