# The Debian package: cpack -G DEB in a build directory makes
# quendrix_VERSION_ARCH.deb of what cmake --install puts in place, under /usr,
# with its dependencies computed from the programs' libraries.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quendrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "firmware updater for an ISDN terminal adapter on a serial port")
# The long description, after the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quendrix reads an update file's keyword header, identifies the adapter
with AT commands, asks before a doubtful update, unlocks the download mode
and sends the file by YMODEM-g over RTS/CTS flow control at 19200 baud.
.
qxinfo lists the serial devices as quendrix sees them and tells whether it
would take an update file; qxemu plays the adapter on a pseudo-terminal, to
rehearse an update without one.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(QUENDRIX_PACKAGE_MAINTAINER "quendrix developers <maintainers@quendrix.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENDRIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Ports on terminal servers load gensio and OpenSSL's crypto library only when
# one is named, so no link tells dpkg-shlibdeps about them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgensio4, libssl3")
# Debian keeps manual pages and changelogs compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-compress.cmake)
set(CPACK_QUENDRIX_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
include(CPack)
