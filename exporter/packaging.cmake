# The exporter's Debian package (component exporter): the program, its manual page, the systemd
# unit with its system user, the example configuration (a conffile, see cmake/Qx40Package.cmake,
# with the postinst that gives it the user's group), the alert rules and a Grafana dashboard.
include(GNUInstallDirs)
install(TARGETS qx40-exporter RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT exporter)
qx40_add_man_page(qx40-exporter SECTION 1 COMPONENT exporter HELP_FROM qx40-exporter)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-exporter.service"
  DESTINATION lib/systemd/system COMPONENT exporter)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-exporter.sysusers"
  DESTINATION lib/sysusers.d RENAME qx40-exporter.conf COMPONENT exporter)
# Debian wants the configuration in /etc whatever the prefix; the postinst gives it the group.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-exporter.yml"
  DESTINATION /etc/qx40-exporter PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
  COMPONENT exporter)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-exporter.lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME qx40-exporter
  COMPONENT exporter)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-alerts.yml" "${CMAKE_CURRENT_LIST_DIR}/qx40-site.json"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/qx40-exporter/examples" COMPONENT exporter)
