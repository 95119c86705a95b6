# Debian packages: one per install component, built by CPack from a configured and built tree.
#
#   cpack --config BUILD/CPackConfig.cmake -G DEB -B OUTDIR
#     -> OUTDIR/tullo_<version>_<arch>.deb, OUTDIR/tullo-server_<version>_<arch>.deb
#
# Package a release build (the ci and asan presets link the sanitizer runtimes, which then
# show up as dependencies: libasan8, libubsan1).
#
# The shared-library dependencies come from dpkg-shlibdeps, which reads the binaries' NEEDED
# entries and names the Debian packages (with minimum versions) that provide them, so the
# list cannot drift from what the programs link. Files used at run time without linking are
# declared by hand below (the label font, the desktop opener).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tullo)
set(CPACK_PACKAGE_VENDOR "Tullo developers")
set(CPACK_PACKAGE_CONTACT "Tullo developers <tullo-dev@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with its own one-line synopsis. CPackDeb would put this
# summary in front of every component's description unless it is CPack's default text, so
# it is set to exactly that default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tullo tullo-server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Both packages come from one source, whose changelog both carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE tullo)

set(CPACK_DEBIAN_TULLO_PACKAGE_NAME tullo)
set(CPACK_DEBIAN_TULLO_PACKAGE_SECTION games)
# Labels are drawn in DejaVu Sans from /usr/share/fonts; sharing and links go through xdg-open.
set(CPACK_DEBIAN_TULLO_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_TULLO_PACKAGE_RECOMMENDS "xdg-utils")
# /etc/tullo/tullo.conf is the administrator's to edit: an upgrade keeps their changes.
set(CPACK_DEBIAN_TULLO_PACKAGE_CONTROL_EXTRA ${TULLO_PACKAGING_DIR}/debian/tullo/conffiles)
set(CPACK_DEBIAN_TULLO_DESCRIPTION
"build a cartoon character, bring it to life, dress it up
Tullo is a casual game. Drag ten body parts onto an outline to assemble a
cartoon character, watch it come alive as a skeletal animation that reacts
when you poke it, dress it from a shop of 35 items paid with coins, and
share pictures of it on a community wall.

The shop and the wall talk to a backend such as tullo-server.")

set(CPACK_DEBIAN_TULLO-SERVER_PACKAGE_NAME tullo-server)
set(CPACK_DEBIAN_TULLO-SERVER_PACKAGE_SECTION net)
# The install script makes the service user with systemd-sysusers, or adduser where
# systemd is absent. sqlite3 makes online backups of the database (see tullo-server(8)).
set(CPACK_DEBIAN_TULLO-SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_TULLO-SERVER_PACKAGE_SUGGESTS "sqlite3")
set(CPACK_DEBIAN_TULLO-SERVER_DESCRIPTION
"backend server for the Tullo game
tullo-server serves the game's API (catalogue prices, coupons, purchases and
the community wall with likes), the wall's pictures and a health check, and
administers coupons, the catalogue and wall posts from the command line.
Data is kept in SQLite (or PostgreSQL). A systemd unit runs it as its own
user on the loopback interface.")
# Creates the service user and its data folder on install; stops the service on removal. The
# data in /var/lib/tullo-server is never deleted by the package, not even on purge.
set(CPACK_DEBIAN_TULLO-SERVER_PACKAGE_CONTROL_EXTRA
  ${TULLO_PACKAGING_DIR}/debian/postinst
  ${TULLO_PACKAGING_DIR}/debian/prerm
  ${TULLO_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_TULLO-SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_COMPONENT_TULLO_DISPLAY_NAME "Tullo (the game)")
set(CPACK_COMPONENT_TULLO-SERVER_DISPLAY_NAME "Tullo backend server")

include(CPack)
