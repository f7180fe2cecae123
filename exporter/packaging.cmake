# The exporter's Debian package (component exporter): the program, its manual page, the systemd
# unit, the example configuration (a conffile, see cmake/Qx40Package.cmake) and the alert rules.
include(GNUInstallDirs)
install(TARGETS qx40-exporter RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT exporter)
qx40_add_man_page(qx40-exporter SECTION 1 COMPONENT exporter HELP_FROM qx40-exporter)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-exporter.service"
  DESTINATION lib/systemd/system COMPONENT exporter)
# Debian wants the configuration in /etc whatever the prefix.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-exporter.yml"
  DESTINATION /etc/qx40-exporter COMPONENT exporter)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-alerts.yml"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/qx40-exporter/examples" COMPONENT exporter)
