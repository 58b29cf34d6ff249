# Install rules for `cmake --install`, by component:
#   plugin  the effect into lib/vst (the folder Debian's hosts scan, /usr/lib/vst),
#           with the integrators' notes and the copyright file in the doc folder;
#           all an embedded image needs: `cmake --install BUILD --component plugin`
#   lv2     the LV2 bundle into lib/lv2/veltra-lumora.lv2 (the folder LV2 hosts
#           search, /usr/lib/lv2): the library and the bundle's .ttl files as
#           the build tree's bundle folder holds them, and its copyright file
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

install(TARGETS veltra_lumora_lv2
        LIBRARY DESTINATION ${VELTRA_INSTALL_LV2DIR}/veltra-lumora.lv2 COMPONENT lv2
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${VELTRA_LV2_BUNDLE_DIR}/ DESTINATION ${VELTRA_INSTALL_LV2DIR}/veltra-lumora.lv2 COMPONENT lv2
        FILES_MATCHING PATTERN "*.ttl")
install(FILES ${PROJECT_SOURCE_DIR}/COPYRIGHT DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/veltra-lumora-lv2
        RENAME copyright COMPONENT lv2)

if(TARGET lumora-host)
  install(TARGETS lumora-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
  install(FILES ${CMAKE_BINARY_DIR}/man/lumora-host.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
  install(FILES ${PROJECT_SOURCE_DIR}/COPYRIGHT DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumora-host
          RENAME copyright COMPONENT host)
endif()
