# The exporter's Debian package (component exporter): a service's files, and the alert rules
# and a Grafana dashboard among the examples.
include(Qx40ServiceInstall)
qx40_install_service(qx40-exporter exporter)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qx40-alerts.yml" "${CMAKE_CURRENT_LIST_DIR}/qx40-site.json"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/qx40-exporter/examples" COMPONENT exporter)
