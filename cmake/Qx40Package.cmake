# `cpack -G DEB` in the build directory makes an installable Debian package of the monitor.
set(CPACK_PACKAGE_NAME "qx40-monitor")
set(CPACK_PACKAGE_VENDOR "QX-40 Monitor developers")
set(CPACK_PACKAGE_CONTACT "QX-40 Monitor developers <maintainers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop monitor for the QX-40 network input module")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# Run-time dependencies come from the libraries the program really links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
