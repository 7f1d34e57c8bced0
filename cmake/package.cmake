# The Debian package: cpack -G DEB in a build directory makes
# quendrix_VERSION_ARCH.deb of what cmake --install puts in place, under /usr,
# with its dependencies computed from the programs' libraries.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Ansible collection, built as ansible-galaxy installs it; its version is
# the one its galaxy.yml names.
find_program(QUENDRIX_ANSIBLE_GALAXY ansible-galaxy)
set(QUENDRIX_COLLECTION ${PROJECT_SOURCE_DIR}/contrib/ansible/collections/ansible_collections/quendrix/adapters)
if(QUENDRIX_ANSIBLE_GALAXY)
  file(STRINGS ${QUENDRIX_COLLECTION}/galaxy.yml collection_version REGEX "^version: ")
  string(REPLACE "version: " "" collection_version "${collection_version}")
  set(collection_tarball ${CMAKE_BINARY_DIR}/ansible/quendrix-adapters-${collection_version}.tar.gz)
  file(GLOB_RECURSE collection_files CONFIGURE_DEPENDS ${QUENDRIX_COLLECTION}/*)
  list(FILTER collection_files EXCLUDE REGEX "/(__pycache__|tests/output)/")
  add_custom_command(OUTPUT ${collection_tarball}
    COMMAND ${QUENDRIX_ANSIBLE_GALAXY} collection build ${QUENDRIX_COLLECTION}
      --output-path ${CMAKE_BINARY_DIR}/ansible --force
    # Without the time of the build in the gzip header, as Debian keeps files.
    COMMAND sh -c "gzip -dc \"$1\" | gzip -9n >\"$1.new\" && mv \"$1.new\" \"$1\"" sh
      ${collection_tarball}
    DEPENDS ${collection_files} VERBATIM)
  add_custom_target(quendrix_ansible_collection ALL DEPENDS ${collection_tarball})
  install(FILES ${collection_tarball} DESTINATION ${CMAKE_INSTALL_DATADIR}/quendrix/ansible)
else()
  message(STATUS "ansible-galaxy not found (Debian package ansible-core): the package carries no "
    "Ansible collection")
endif()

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
