# `cpack` in the build directory makes the Debian packages in one run: qx40-monitor (the
# window with its menu entry, icons, metadata and manual page), qx40-sim (the module
# simulator, for trying the monitor or one's own scripts without the hardware),
# qx40-exporter (the Prometheus exporter with its systemd unit) and qx40-mqtt (the MQTT bridge
# with its systemd unit).
include(GNUInstallDirs)

set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL monitor)
if(TARGET qx40-sim)
  list(APPEND CPACK_COMPONENTS_ALL sim)
endif()
if(TARGET qx40-exporter)
  list(APPEND CPACK_COMPONENTS_ALL exporter)
endif()
if(TARGET qx40-mqtt)
  list(APPEND CPACK_COMPONENTS_ALL mqtt)
endif()
set(CPACK_PACKAGE_VENDOR "QX-40 Monitor authors")
set(CPACK_PACKAGE_CONTACT "QX-40 Monitor authors <qx40-monitor@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_STRIP_FILES ON)
# Run-time dependencies come from the libraries the programs really link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_MONITOR_PACKAGE_NAME "qx40-monitor")
set(CPACK_DEBIAN_MONITOR_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_MONITOR_PACKAGE_SUGGESTS "qx40-sim")
set(CPACK_DEBIAN_MONITOR_DESCRIPTION [[desktop monitor for the QX-40 network input module
QX-40 Monitor reads an Orvane QX-40 network input module over HTTP and shows,
in one window, the name and value of each of its 16 digital, 8 analog and 8
temperature inputs, with the counter of every digital input and the measure of
every analog one. Type the module's address, port and password and press
Connect; every further press reads the inputs again.

The package qx40-sim provides a simulated module for trying the monitor
without the hardware.]])

set(CPACK_DEBIAN_SIM_PACKAGE_NAME "qx40-sim")
set(CPACK_DEBIAN_SIM_DESCRIPTION [[simulated QX-40 network input module
qx40-sim answers HTTP requests on a local address the way an Orvane QX-40
network input module does: the status document with input values that change
from request to request, the login page for a wrong password. Options give
other line ends, chunked or close-delimited bodies, kept-open connections,
delays, stalls and resets, and a record of every reading served.

It lets one try QX-40 Monitor, or test one's own scripts against the module's
protocol, without the hardware.]])

# A service's package (the exporter, the bridge): its example configuration
# /etc/PACKAGE/PACKAGE.yml is the administrator's to edit, and the postinst makes the service's
# system user with systemd-sysusers, as debhelper's dh_installsysusers does, hence the dependency
# it adds, and gives the configuration the user's group.
function(qx40_service_package component package)
  set(folder "${PROJECT_BINARY_DIR}/package/${package}")
  file(WRITE "${folder}/conffiles" "/etc/${package}/${package}.yml\n")
  set(qx40_package "${package}")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/deb-service-postinst.in" "${folder}/postinst"
    @ONLY)
  set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA "${folder}/conffiles" "${folder}/postinst"
    PARENT_SCOPE)
  set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_STRICT_PERMISSION TRUE PARENT_SCOPE)
  set(CPACK_DEBIAN_${component}_PACKAGE_DEPENDS
    "systemd | systemd-standalone-sysusers | systemd-sysusers" PARENT_SCOPE)
endfunction()

set(CPACK_DEBIAN_EXPORTER_PACKAGE_NAME "qx40-exporter")
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SUGGESTS "prometheus")
set(CPACK_DEBIAN_EXPORTER_DESCRIPTION [[Prometheus exporter for QX-40 network input modules
qx40-exporter serves the inputs of Orvane QX-40 network input modules to
Prometheus, the way Prometheus's own exporters serve devices: each scrape of
/probe?target=NAME reads the configured module NAME once and answers with
the name, state, counter and value of every input, and whether the module
could be read, refused the password or sent something else.

The package holds the program, a hardened systemd unit, an example
configuration and alert rules for Prometheus.]])
qx40_service_package(EXPORTER qx40-exporter)

set(CPACK_DEBIAN_MQTT_PACKAGE_NAME "qx40-mqtt")
set(CPACK_DEBIAN_MQTT_PACKAGE_SUGGESTS "mosquitto")
set(CPACK_DEBIAN_MQTT_DESCRIPTION [[MQTT bridge for QX-40 network input modules
qx40-mqtt reads every configured Orvane QX-40 network input module at its own
interval and keeps what it read on an MQTT broker, for Home Assistant and
other home-automation hubs: each module's availability, its state as one JSON
document, and the Home Assistant discovery configurations of its 48 entities,
so that the module appears in the hub by itself.

The package holds the program, a hardened systemd unit and an example
configuration.]])
qx40_service_package(MQTT qx40-mqtt)

# The copyright file (Debian's machine-readable form) carries the text of LICENSE below its
# copyright line, each line indented and empty lines as " .".
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" qx40_license_lines)
list(FILTER qx40_license_lines INCLUDE REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" qx40_copyright "${qx40_license_lines}")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" qx40_license)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" qx40_license "${qx40_license}")
string(STRIP "${qx40_license}" qx40_license)
string(REGEX REPLACE "\n\n" "\n.\n" qx40_license "${qx40_license}")
string(REPLACE "\n" "\n " qx40_license " ${qx40_license}")

# Each package's copyright file and changelog, in usr/share/doc/PACKAGE.
function(qx40_package_documents qx40_package component)
  set(folder "${PROJECT_BINARY_DIR}/package/${qx40_package}")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/deb-copyright.in" "${folder}/copyright" @ONLY)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/deb-changelog.in" "${folder}/changelog" @ONLY)
  qx40_gzip("${folder}/changelog" "${qx40_package}_changelog")
  install(FILES "${folder}/copyright" "${folder}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${qx40_package}" COMPONENT ${component})
endfunction()
qx40_package_documents(qx40-monitor monitor)
if(TARGET qx40-sim)
  qx40_package_documents(qx40-sim sim)
endif()
if(TARGET qx40-exporter)
  qx40_package_documents(qx40-exporter exporter)
endif()
if(TARGET qx40-mqtt)
  qx40_package_documents(qx40-mqtt mqtt)
endif()

include(CPack)
