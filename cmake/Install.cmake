# Install rules for `cmake --install`, by component:
#   plugin  the effect into lib/vst (the folder Debian's hosts scan, /usr/lib/vst),
#           with the integrators' notes and the copyright file in the doc folder;
#           all an embedded image needs: `cmake --install BUILD --component plugin`
#   host    lumora-host into bin, its manual page lumora-host(1), its copyright file
# The folders are set in cmake/InstallDirs.cmake.

# A plug-in is loaded, never run: no execute bit, as Debian wants for it.
install(TARGETS veltra_lumora
        LIBRARY DESTINATION ${VELTRA_INSTALL_VSTDIR} COMPONENT plugin
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/COPYRIGHT DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright COMPONENT plugin)
# The notes link the generated performance figures, so those ship beside them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/integrators.md ${PROJECT_SOURCE_DIR}/docs/performance.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plugin)

if(TARGET lumora-host)
  install(TARGETS lumora-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
  install(FILES ${CMAKE_BINARY_DIR}/man/lumora-host.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
  install(FILES ${PROJECT_SOURCE_DIR}/COPYRIGHT DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumora-host
          RENAME copyright COMPONENT host)
endif()
