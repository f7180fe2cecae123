# Standalone Asio is header-only; this target carries its include path and
# the defines that keep it free of Boost.
find_path(QX40_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_package(Threads REQUIRED)
add_library(qx40_asio INTERFACE)
target_include_directories(qx40_asio SYSTEM INTERFACE ${QX40_ASIO_INCLUDE_DIR})
target_compile_definitions(qx40_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(qx40_asio INTERFACE Threads::Threads)
