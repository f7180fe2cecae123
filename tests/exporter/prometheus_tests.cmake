# Debian's Prometheus and promtool against what the exporter ships and serves: the alert rules
# through `promtool test rules`, and a site of simulated modules scraped end to end. Both report
# themselves skipped (77) where Debian's prometheus is not installed.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(QX40_PROMTOOL promtool)
find_program(QX40_PROMETHEUS prometheus)

if(QX40_PROMTOOL)
  add_test(NAME exporter.PrometheusAlertRules
    COMMAND "${QX40_PROMTOOL}" test rules "${CMAKE_CURRENT_LIST_DIR}/prometheus_rules_test.yml")
else()
  add_test(NAME exporter.PrometheusAlertRules
    COMMAND sh -c "echo 'SKIPPED: promtool is not installed (Debian package prometheus)'; exit 77")
endif()
set_tests_properties(exporter.PrometheusAlertRules PROPERTIES SKIP_RETURN_CODE 77)

# Bounded at 45 s inside; the limit here only catches a hang of the script itself. The shipped
# dashboard's queries and the alert rules' conventions are checked against the same Prometheus.
add_test(NAME exporter.PrometheusScrapesEveryModuleEndToEnd
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/prometheus_end_to_end.py"
    "$<TARGET_FILE:qx40-sim>" "$<TARGET_FILE:qx40-exporter>" "$<TARGET_FILE:qx40-read>"
    "$<IF:$<BOOL:${QX40_PROMETHEUS}>,${QX40_PROMETHEUS},prometheus>"
    "$<IF:$<BOOL:${QX40_PROMTOOL}>,${QX40_PROMTOOL},promtool>"
    "${PROJECT_SOURCE_DIR}/exporter/qx40-site.json" "${PROJECT_SOURCE_DIR}/exporter/qx40-alerts.yml")
set_tests_properties(exporter.PrometheusScrapesEveryModuleEndToEnd PROPERTIES
  TIMEOUT 60 SKIP_RETURN_CODE 77 LABELS prometheus)
