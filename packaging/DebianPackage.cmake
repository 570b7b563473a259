# SPDX-License-Identifier: MIT
# Installs the desktop files and documents and builds the Debian package with
# CPack. scripts/package builds it in build-package/ (preset "package") and
# checks it with lintian.
include(GNUInstallDirs)

set(TAMSEL_PACKAGE_NAME tamsel-firmup)
set(TAMSEL_MAINTAINER "TAMSEL Firmup Utility maintainers <firmup@ondrel.example>")
# The Debian revision of the package; the upstream version is PROJECT_VERSION.
set(TAMSEL_DEB_REVISION 1)
set(TAMSEL_DEB_VERSION ${PROJECT_VERSION}-${TAMSEL_DEB_REVISION})
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TAMSEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Ondrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAMSEL_DEB_REVISION})
set(CPACK_PACKAGE_CONTACT ${TAMSEL_MAINTAINER})
# Each package's description starts with its own synopsis line, which is why
# CPACK_PACKAGE_DESCRIPTION_SUMMARY, the same for every package, stays unset.
set(TAMSEL_DEB_SYNOPSIS "find TAMSEL network adapters and update their firmware")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program, one dialog window, that lists up to four TAMSEL network
adapters on the local network with name, IP address, access mode and
firmware version, makes a selected adapter's LED blink, and updates adapters
that run firmware 2.38.3. The firmware server is set in
/etc/xdg/Ondrel/tamsel-firmup.conf.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt and C++ libraries come from dpkg-shlibdeps. The X11 platform plugin and
# the SQLite driver of the ledger are plug-ins loaded at run time, which the
# scan does not see, and ping fills the neighbour table for locked devices.
# Recommended only, since the program works without them: a CJK font for the
# Japanese texts (a Japanese desktop already has one), Qt's own Japanese texts
# (context menus, standard buttons) and the SVG plug-in for the scalable icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, iputils-ping")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, libqt6svg6")

# The shipped settings file holds the site's firmware server: dpkg keeps the
# administrator's edits across upgrades and removes it only on purge.
set(TAMSEL_DEB_CONTROL_DIR ${CMAKE_BINARY_DIR}/packaging/debian)
file(CONFIGURE OUTPUT ${TAMSEL_DEB_CONTROL_DIR}/conffiles
    CONTENT "${TAMSEL_SETTINGS_DIR}/tamsel-firmup.conf\n")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_CONTROL_EXTRA ${TAMSEL_DEB_CONTROL_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Two packages: the program (everything installed without a component) and
# the Ansible collection (component "ansible") for the Ansible controller.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME ${TAMSEL_PACKAGE_NAME})
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${TAMSEL_DEB_SYNOPSIS}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_NAME ${TAMSEL_ANSIBLE_PACKAGE_NAME})
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_SHLIBDEPS OFF)
# Modules and documentation only: they serve an ansible-core from Debian or
# from elsewhere, and the program they run lives on the managed hosts.
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_RECOMMENDS "ansible-core (>= 2.14)")
set(CPACK_DEBIAN_ANSIBLE_PACKAGE_SUGGESTS ${TAMSEL_PACKAGE_NAME})
set(CPACK_COMPONENT_ANSIBLE_DESCRIPTION
    "Ansible modules that find TAMSEL network adapters and update them
The Ansible collection ondrel.tamsel, for the machine that runs Ansible:
the module tamsel_device_info lists the TAMSEL adapters a managed host hears,
tamsel_firmware updates their firmware, with check mode and idempotent runs,
tamsel_led blinks their LED to find them, and tamsel_ledger_info returns what
the program recorded. They run tamsel-firmup-cli from the package
tamsel-firmup on the managed hosts. A sample playbook and inventory show one
gateway host per subnet.")

include(CPack)
