# Installation: `cmake --install BUILD [--prefix DIR]` lays Tullo out as a desktop program.
#
#   games/tullo, bin/tullo-server
#   share/tullo/assets/                               scenes, art, sounds, animations
#   share/applications/tullo.desktop                  the menu entry
#   share/icons/hicolor/scalable/apps/tullo.svg       its icon
#   share/man/man6/tullo.6.gz, share/man/man8/tullo-server.8.gz
#   share/doc/<package>/copyright, changelog.gz       the licences and the changes
#   lib/systemd/system/tullo-server.service           the server as a system service
#   lib/sysusers.d/, lib/tmpfiles.d/tullo-server.conf its user and its data folder
#   /etc/tullo/tullo.conf (DIR/etc/tullo/tullo.conf under another prefix than /usr)
#
# Two components, one per Debian package: `tullo` (the game) and `tullo-server`.
#
# The game finds its assets at <exe>/../share/tullo/assets (engine/runtime/asset_root.cpp),
# so the game goes to games/ (where Debian keeps games) and the assets to share/tullo/assets
# under the same prefix. These two paths are fixed on purpose: moving either with
# CMAKE_INSTALL_BINDIR or CMAKE_INSTALL_DATADIR would leave an installed game that cannot
# find its scene.

set(TULLO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
cmake_path(NORMAL_PATH TULLO_PACKAGING_DIR)

# Man pages and the changelog are installed gzipped, as Debian wants them: at the highest
# level and without a time stamp (-n), so the packages come out the same from the same sources.
set(TULLO_GZIP_DIR ${CMAKE_BINARY_DIR}/packaging/gz)
set(tullo_gzipped)
foreach(page tullo.6 tullo-server.8 debian/changelog)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${TULLO_GZIP_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TULLO_GZIP_DIR}
    COMMAND gzip -9nc ${TULLO_PACKAGING_DIR}/${page} > ${TULLO_GZIP_DIR}/${name}.gz
    DEPENDS ${TULLO_PACKAGING_DIR}/${page} VERBATIM)
  list(APPEND tullo_gzipped ${TULLO_GZIP_DIR}/${name}.gz)
endforeach()
add_custom_target(tullo_packaging_docs ALL DEPENDS ${tullo_gzipped})

install(TARGETS tullo RUNTIME DESTINATION games COMPONENT tullo)
install(DIRECTORY ${TULLO_SOURCE_ASSETS_DIR}/ DESTINATION share/tullo/assets COMPONENT tullo)
install(FILES ${TULLO_PACKAGING_DIR}/tullo.desktop DESTINATION share/applications COMPONENT tullo)
install(FILES ${TULLO_PACKAGING_DIR}/tullo.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT tullo)
install(FILES ${TULLO_GZIP_DIR}/tullo.6.gz DESTINATION share/man/man6 COMPONENT tullo)

install(TARGETS tullo-server RUNTIME DESTINATION bin COMPONENT tullo-server)
install(FILES ${TULLO_GZIP_DIR}/tullo-server.8.gz DESTINATION share/man/man8 COMPONENT tullo-server)
install(FILES ${TULLO_PACKAGING_DIR}/tullo-server.sysusers DESTINATION lib/sysusers.d
  RENAME tullo-server.conf COMPONENT tullo-server)
install(FILES ${TULLO_PACKAGING_DIR}/tullo-server.tmpfiles DESTINATION lib/tmpfiles.d
  RENAME tullo-server.conf COMPONENT tullo-server)

foreach(component tullo tullo-server)
  install(FILES ${TULLO_PACKAGING_DIR}/debian/copyright ${TULLO_GZIP_DIR}/changelog.gz
    DESTINATION share/doc/${component} COMPONENT ${component})
endforeach()

# The settings file belongs in /etc for the /usr prefix (the package) and in DIR/etc under any
# other, as GNUInstallDirs has it; only at install time is the final prefix known.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(etc /etc)
  else()
    set(etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
  endif()
  file(INSTALL DESTINATION \"\${etc}/tullo\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"${TULLO_PACKAGING_DIR}/tullo.conf\")
" COMPONENT tullo)

# The unit names the server by its absolute path. The checked-in file says /usr/bin (where the
# Debian package puts it); an install under another prefix gets that prefix's path instead.
# This runs at install time because only then is the final prefix known (cpack installs with
# prefix /usr into a staging folder; `cmake --install --prefix DIR` picks DIR).
install(CODE "
  file(READ \"${TULLO_PACKAGING_DIR}/tullo-server.service\" unit)
  string(REPLACE \"/usr/bin/tullo-server\" \"\${CMAKE_INSTALL_PREFIX}/bin/tullo-server\" unit \"\${unit}\")
  # A folder of its own for each install, so two installs at once (cpack in a test while
  # someone installs) never write the same file.
  string(RANDOM LENGTH 12 tag)
  set(work \"${CMAKE_BINARY_DIR}/packaging/unit-\${tag}\")
  file(WRITE \"\${work}/tullo-server.service\" \"\${unit}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"\${work}/tullo-server.service\")
  file(REMOVE_RECURSE \"\${work}\")
" COMPONENT tullo-server)
