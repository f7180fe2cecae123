# Every target of the project links this for the same warning set.
add_library(qx40_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(qx40_warnings INTERFACE -Wall -Wextra -Wpedantic)
  # On in the presets that the test command builds, so that a new warning fails CI.
  if(QX40_WERROR)
    target_compile_options(qx40_warnings INTERFACE -Werror)
  endif()
endif()
