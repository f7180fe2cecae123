# Standalone Asio is header-only; this target carries its include path and
# the defines that keep it free of Boost.
include(Qx40HostHeaders)
qx40_host_headers(QX40_ASIO_INCLUDE_DIR asio.hpp asio asio.hpp)
find_package(Threads REQUIRED)
add_library(qx40_asio INTERFACE)
target_include_directories(qx40_asio SYSTEM INTERFACE ${QX40_ASIO_INCLUDE_DIR})
target_compile_definitions(qx40_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(qx40_asio INTERFACE Threads::Threads)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Asio 1.22 looks for clang's coroutines in libc++'s <experimental/coroutine> only; with
  # libstdc++ clang has the standard <coroutine>, which the exchange's coroutine needs.
  target_compile_definitions(qx40_asio INTERFACE ASIO_HAS_CO_AWAIT ASIO_HAS_STD_COROUTINE)
endif()
if(WIN32)
  # Windows 10 and later; Winsock and its extensions.
  target_compile_definitions(qx40_asio INTERFACE _WIN32_WINNT=0x0A00)
  target_link_libraries(qx40_asio INTERFACE ws2_32 mswsock)
endif()
