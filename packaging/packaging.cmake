# Install rules and the Debian package. The program, its pages, its icon, its desktop entry
# and a systemd user unit that runs the headless mode. Build the package with the prefix it
# installs to, since an installed program recognises itself by that prefix:
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-deb --target quorvel-server qv_pages && (cd build-deb && cpack -G DEB)
include(GNUInstallDirs)
set(qv_packaging_dir ${CMAKE_SOURCE_DIR}/packaging)

file(GLOB qv_installed_pages CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/pages/*.htm ${CMAKE_SOURCE_DIR}/pages/*.js ${CMAKE_SOURCE_DIR}/pages/*.css)
install(FILES ${qv_installed_pages} ${QV_PAKO_INFLATE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel-server)
install(FILES ${qv_packaging_dir}/quorvel-server.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${qv_packaging_dir}/quorvel-server.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${qv_packaging_dir}/quorvel-server.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${qv_packaging_dir}/quorvel-server.service.in
  ${CMAKE_BINARY_DIR}/packaging/quorvel-server.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quorvel-server.service
  DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel-server)
set(CPACK_PACKAGE_VENDOR "Quorvel Server developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shares an X11 desktop with web browsers")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvel Server mirrors every top-level window of an X11 desktop and serves them to web\n\
browsers over its own HTTP server; browsers draw the windows and send mouse actions back.\n\
A tray application sets the port and the authentication (None, HTTP Digest or NTLM); a\n\
systemd user unit runs it without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvel Server developers <quorvel-server@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tray icon and the window need the X11 platform plugin of Qt.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
