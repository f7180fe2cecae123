# The bridge's Debian package (component mqtt): the program, its manual page, the systemd unit
# and the example configuration (a conffile, see cmake/Qx40Package.cmake).
include(GNUInstallDirs)
install(TARGETS qx40-mqtt RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT mqtt)
qx40_add_man_page(qx40-mqtt SECTION 1 COMPONENT mqtt HELP_FROM qx40-mqtt)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-mqtt.service"
  DESTINATION lib/systemd/system COMPONENT mqtt)
# Debian wants the configuration in /etc whatever the prefix.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-mqtt.yml" DESTINATION /etc/qx40-mqtt COMPONENT mqtt)
