include(GNUInstallDirs)

# qx40_gzip(FILE TARGET): FILE.gz as Debian wants manual pages and changelogs (best
# compression, no name or time stamp), made by TARGET with every build.
function(qx40_gzip file target)
  add_custom_command(OUTPUT "${file}.gz"
    COMMAND gzip -9nkf "${file}"
    DEPENDS "${file}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${file}.gz")
endfunction()

# qx40_add_man_page(NAME SECTION n COMPONENT component [HELP_FROM target])
# Installs the manual page NAME(n) with the package of `component`. Its source is NAME.n.in
# beside the calling CMakeLists.txt, in man(7) form, with @PROJECT_VERSION@ and
# @QX40_RELEASE_DATE@ for the version and its date. The package tests check every page with
# troff and, given HELP_FROM, that it lists exactly the options of `target --help`.
function(qx40_add_man_page name)
  if(WIN32)
    return() # Windows has no manual pages, nor the gzip to pack them.
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SECTION;COMPONENT;HELP_FROM" "")
  if(NOT arg_SECTION OR NOT arg_COMPONENT)
    message(FATAL_ERROR "qx40_add_man_page(${name}) needs SECTION and COMPONENT")
  endif()
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${name}.${arg_SECTION}")
  configure_file("${name}.${arg_SECTION}.in" "${page}" @ONLY)
  qx40_gzip("${page}" "${name}_man_page")
  install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${arg_SECTION}"
    COMPONENT ${arg_COMPONENT})
  set_property(GLOBAL APPEND PROPERTY QX40_MAN_PAGES "${name}")
  set_property(GLOBAL PROPERTY "QX40_MAN_PAGE_${name}" "${page}")
  set_property(GLOBAL PROPERTY "QX40_MAN_PAGE_HELP_${name}" "${arg_HELP_FROM}")
endfunction()
