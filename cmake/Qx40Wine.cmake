# Cross-built Windows test programs run under Wine, in a prefix of this build directory's own,
# so that neither ~/.wine nor another build directory is touched.
find_program(QX40_WINE wine REQUIRED)
set(QX40_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tools/wine-run.sh" "${QX40_WINE_PREFIX}")
