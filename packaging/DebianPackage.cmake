# Installs the desktop files and builds the Debian package with CPack:
#   cmake -S . -B build-package -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-package && cpack --config build-package/CPackConfig.cmake
# scripts/package does exactly this.
include(GNUInstallDirs)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamsel-firmup)
set(CPACK_PACKAGE_VENDOR Ondrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TAMSEL Firmup Utility maintainers <firmup@ondrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find TAMSEL network adapters and update their firmware")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program, one dialog window, that lists the TAMSEL network adapters
on the local network with name, IP address, access mode and firmware
version, makes a selected adapter's LED blink, and updates adapters that run
firmware 2.38.3. The firmware server is set in
/etc/xdg/Ondrel/tamsel-firmup.conf.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt and C++ libraries come from dpkg-shlibdeps; the rest is loaded or run
# at run time: the X11 platform plugin, a font with the Japanese
# texts, and the ping that fills the neighbour table for locked devices.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, iputils-ping")

# The shipped settings file holds the site's firmware server: dpkg keeps the
# administrator's edits across upgrades and removes it only on purge.
set(TAMSEL_DEB_CONTROL_DIR ${CMAKE_BINARY_DIR}/packaging/debian)
file(CONFIGURE OUTPUT ${TAMSEL_DEB_CONTROL_DIR}/conffiles
    CONTENT "${TAMSEL_SETTINGS_DIR}/tamsel-firmup.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TAMSEL_DEB_CONTROL_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
