# The project's one version, project(VERSION) in the top CMakeLists.txt, for the programs'
# --version; the packages, the metadata and the manual pages take it from there too.
configure_file("${CMAKE_CURRENT_LIST_DIR}/qx40_version.h.in"
  "${PROJECT_BINARY_DIR}/include/qx40_version.h" @ONLY)
add_library(qx40_version INTERFACE)
target_include_directories(qx40_version INTERFACE "${PROJECT_BINARY_DIR}/include")

# The day this version was released, for the changelog, the metadata and the manual pages (the
# same day in the changelog's own form).
set(QX40_RELEASE_DATE "2026-12-21")
set(QX40_RELEASE_DATE_RFC2822 "Mon, 21 Dec 2026 12:00:00 +0000")
