# Debian's header-only JSON library as target qx40_json, for qx40-read and qx40-mqtt alike, seen
# as the host's headers alone in a cross build too.
include_guard(GLOBAL)
include(Qx40HostHeaders)
qx40_host_headers(QX40_JSON_INCLUDE_DIR nlohmann/json.hpp nlohmann)
add_library(qx40_json INTERFACE)
target_include_directories(qx40_json SYSTEM INTERFACE "${QX40_JSON_INCLUDE_DIR}")
