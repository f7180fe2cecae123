# The bridge's Debian package (component mqtt): the program, its manual page, the systemd unit
# with its system user, and the example configuration (a conffile, see cmake/Qx40Package.cmake,
# with the postinst that gives it the user's group).
include(GNUInstallDirs)
install(TARGETS qx40-mqtt RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT mqtt)
qx40_add_man_page(qx40-mqtt SECTION 1 COMPONENT mqtt HELP_FROM qx40-mqtt)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-mqtt.service"
  DESTINATION lib/systemd/system COMPONENT mqtt)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-mqtt.sysusers"
  DESTINATION lib/sysusers.d RENAME qx40-mqtt.conf COMPONENT mqtt)
# Debian wants the configuration in /etc whatever the prefix; the postinst gives it the group.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-mqtt.yml"
  DESTINATION /etc/qx40-mqtt PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ COMPONENT mqtt)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-mqtt.lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME qx40-mqtt COMPONENT mqtt)
