# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package). Destinations are relative: CPack's DEB generator puts
# them below /usr whatever CMAKE_INSTALL_PREFIX the build was given.
include(GNUInstallDirs)

set(ORVANE_PACKAGE_MAINTAINER "Orvane downloader maintainers <maintainers@example.com>" CACHE STRING
  "Name and e-mail address of whoever builds and ships the Debian package")

install(TARGETS orvane-downloader orvane-publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/orvane-downloader.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# 128.png is the window's icon and the largest size; scripts/make-artwork
# scales it down for the others.
install(DIRECTORY ui/res/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ui/res/128.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
  RENAME orvane-downloader.png)

# The manual states this build's defaults. A backslash would start a roff
# escape; the signing key is left out, as it is never shown.
# An empty default of these stands for a place the program finds itself.
set(man_empty_REGISTRY_DIR "\$XDG_DATA_HOME/orvane/registry")
set(man_empty_WINE "wine, found on PATH")
set(man_empty_WINE_PREFIX "\$XDG_DATA_HOME/orvane/wine")
foreach(name MANIFEST_URL MANIFEST_SIGNATURE ACTIVITY_URL SITE_URL TRUSTED_CERTS TIMESTAMP_CERTS
             REGISTRY_DIR OPEN_COMMAND WINE WINE_PREFIX CONNECTIONS)
  set(value "${ORVANE_${name}}")
  if(value STREQUAL "" AND DEFINED man_empty_${name})
    set(value "${man_empty_${name}}")
  elseif(value STREQUAL "")
    set(value "none")
  endif()
  string(REPLACE "\\" "\\e" MAN_${name} "${value}")
endforeach()
set(ORVANE_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/orvane-downloader.1.in ${ORVANE_PACKAGING_DIR}/orvane-downloader.1 @ONLY)
configure_file(packaging/orvane-publish.1 ${ORVANE_PACKAGING_DIR}/orvane-publish.1 COPYONLY)
configure_file(packaging/changelog ${ORVANE_PACKAGING_DIR}/changelog COPYONLY)

# The package's version has its entry in the changelog, which lintian
# requires and which players read.
file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^orvane-downloader \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()

# Without a name or a time stamp in it (-n), the same text compresses to the
# same bytes on every build.
find_program(GZIP gzip REQUIRED)
set(PACKAGING_GZ)
foreach(name orvane-downloader.1 orvane-publish.1 changelog)
  add_custom_command(OUTPUT ${ORVANE_PACKAGING_DIR}/${name}.gz
    COMMAND ${GZIP} -9n -k -f ${ORVANE_PACKAGING_DIR}/${name}
    DEPENDS ${ORVANE_PACKAGING_DIR}/${name}
    VERBATIM)
  list(APPEND PACKAGING_GZ ${ORVANE_PACKAGING_DIR}/${name}.gz)
endforeach()
add_custom_target(packaging_gz ALL DEPENDS ${PACKAGING_GZ})
install(FILES ${ORVANE_PACKAGING_DIR}/orvane-downloader.1.gz ${ORVANE_PACKAGING_DIR}/orvane-publish.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${ORVANE_PACKAGING_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane-downloader)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane-downloader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "downloader and installer of the Orvane2 game client")
set(CPACK_PACKAGE_DESCRIPTION
  "Reads a small manifest from the game's server, downloads the one file it names
over HTTP with resume, then offers it to be run (an installer) or unpacks it (a
zip archive), records the install directory, puts a shortcut on the desktop and
starts the game's launcher. Installers and launchers are started only when
their code signature is trusted. Includes orvane-publish, which writes and
signs the manifest.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_PACKAGE_MAINTAINER}")
# Not games: that section is for games themselves, installed in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Dependencies come from the libraries the binaries are linked with
# (dpkg-shlibdeps), never from a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs it starts are ones shlibdeps cannot see: the default open
# command, and wine for the game's Windows launcher (recommended, not
# required: a game with a native launcher needs no wine).
set(recommends)
if(ORVANE_OPEN_COMMAND MATCHES "^xdg-open( |$)")
  list(APPEND recommends xdg-utils)
endif()
if(ORVANE_WINE STREQUAL "" OR ORVANE_WINE MATCHES "(^|/)wine$")
  list(APPEND recommends wine)
endif()
list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_STRIP_FILES ON)
include(CPack)
