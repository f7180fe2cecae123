# Standalone Asio is header-only; this target carries its include path and
# the defines that keep it free of Boost.
if(CMAKE_CROSSCOMPILING)
  # The host's Asio headers serve every target, but the host's include directory must not
  # come along with them: the build sees them through a folder that holds nothing else.
  find_path(QX40_ASIO_HOST_DIR asio.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(QX40_ASIO_INCLUDE_DIR "${CMAKE_BINARY_DIR}/asio-include")
  file(MAKE_DIRECTORY "${QX40_ASIO_INCLUDE_DIR}")
  foreach(entry asio asio.hpp)
    file(CREATE_LINK "${QX40_ASIO_HOST_DIR}/${entry}" "${QX40_ASIO_INCLUDE_DIR}/${entry}" SYMBOLIC)
  endforeach()
else()
  find_path(QX40_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
endif()
find_package(Threads REQUIRED)
add_library(qx40_asio INTERFACE)
target_include_directories(qx40_asio SYSTEM INTERFACE ${QX40_ASIO_INCLUDE_DIR})
target_compile_definitions(qx40_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(qx40_asio INTERFACE Threads::Threads)
if(WIN32)
  # Windows 10 and later; Winsock and its extensions.
  target_compile_definitions(qx40_asio INTERFACE _WIN32_WINNT=0x0A00)
  target_link_libraries(qx40_asio INTERFACE ws2_32 mswsock)
endif()
