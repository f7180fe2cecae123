# Debian has no MinGW utf8proc: in a cross build the host's utf8proc writes its widths into a
# source of utf8proc_charwidth for the target, with write_charwidth.cpp beside this file, so
# that both builds count with the same code and data.
#   qx40_host_charwidth(TARGET): adds that source, and utf8proc's header, to TARGET.
function(qx40_host_charwidth target)
  include(Qx40HostHeaders)
  qx40_host_headers(QX40_UTF8PROC_INCLUDE_DIR utf8proc.h utf8proc.h)
  find_program(QX40_HOST_CXX NAMES c++ g++ REQUIRED)
  set(generator "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_charwidth.cpp")
  set(writer "${CMAKE_CURRENT_BINARY_DIR}/write-charwidth")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/utf8proc_charwidth.cpp")
  add_custom_command(OUTPUT "${source}"
    COMMAND "${QX40_HOST_CXX}" -std=c++20 -O1 -o "${writer}" "${generator}" -lutf8proc
    COMMAND "${writer}" "${source}"
    DEPENDS "${generator}"
    COMMENT "Writing utf8proc_charwidth from the host's utf8proc"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
  target_include_directories(${target} SYSTEM PRIVATE "${QX40_UTF8PROC_INCLUDE_DIR}")
  target_compile_definitions(${target} PRIVATE UTF8PROC_STATIC)
endfunction()
