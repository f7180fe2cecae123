# What a service program's Debian package installs, from the files named after the program in
# the calling folder: the program, its manual page, the systemd unit with its system user, the
# example configuration (a conffile, with the postinst that gives it the user's group; see
# Qx40Package.cmake) and the lintian overrides.
include(GNUInstallDirs)
function(qx40_install_service program component)
  set(here "${CMAKE_CURRENT_SOURCE_DIR}")
  install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT ${component})
  qx40_add_man_page(${program} SECTION 1 COMPONENT ${component} HELP_FROM ${program})
  install(FILES "${here}/${program}.service" DESTINATION lib/systemd/system
    COMPONENT ${component})
  install(FILES "${here}/${program}.sysusers" DESTINATION lib/sysusers.d
    RENAME ${program}.conf COMPONENT ${component})
  # Debian wants the configuration in /etc whatever the prefix; the postinst gives it the group.
  install(FILES "${here}/${program}.yml" DESTINATION /etc/${program}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ COMPONENT ${component})
  install(FILES "${here}/${program}.lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME ${program}
    COMPONENT ${component})
endfunction()
