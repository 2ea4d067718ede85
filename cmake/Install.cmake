# Installing the program: `cmake --install <build> --prefix <P>` puts
#   <P>/bin/keystead                         the program
#   <P>/share/keystead/Data                  the starting DATA folder (the sample data)
#   <P>/share/keystead/forms                 the window layouts and their pictures
#   <P>/share/applications/keystead.desktop  the menu entry
#   <P>/share/icons/hicolor/...              the icon
#   <P>/share/metainfo/keystead.metainfo.xml the software centre's description
#   <P>/share/doc/keystead                   the README, copyright and changelog
# and `cpack -G DEB` (run in the build folder) makes keystead_<version>_amd64.deb
# of the same tree under /usr.  An installed copy keeps each user's DATA
# folder and the files it writes in ~/.local/share/keystead (see
# app/foundation/program_folders.h).
include(GNUInstallDirs)

set(keystead_share ${CMAKE_INSTALL_DATADIR}/keystead)

# The starting DATA folder, made at build time as scripts/sample_data.sh
# makes it beside the program.
file(GLOB starting_data_sources CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/resources/schema/* ${CMAKE_SOURCE_DIR}/resources/sample/*)
set(starting_data ${CMAKE_BINARY_DIR}/starting/Data)
add_custom_command(OUTPUT ${starting_data}/Administration.dat
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${starting_data}
  COMMAND ks_datafolder ${starting_data}
  DEPENDS ks_datafolder ${starting_data_sources}
  COMMENT "Building the starting DATA folder of an installed copy")
add_custom_target(keystead_starting_data ALL DEPENDS ${starting_data}/Administration.dat)

install(TARGETS keystead RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${starting_data} DESTINATION ${keystead_share})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/forms DESTINATION ${keystead_share})

install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/keystead.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The date of this version's release, for the software centre.
set(KEYSTEAD_RELEASE_DATE 2026-12-29)
configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/keystead.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/generated/keystead.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/keystead.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/keystead.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/png/keystead-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME keystead.png)
endforeach()

# The package's documents and the manual page: Debian keeps them compressed.
set(keystead_changelog ${CMAKE_BINARY_DIR}/generated/changelog.gz)
set(keystead_manpage ${CMAKE_BINARY_DIR}/generated/keystead.1.gz)
add_custom_command(OUTPUT ${keystead_changelog} ${keystead_manpage}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/resources/desktop/changelog > ${keystead_changelog}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/resources/desktop/keystead.1 > ${keystead_manpage}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/desktop/changelog ${CMAKE_SOURCE_DIR}/resources/desktop/keystead.1
  COMMENT "Compressing the package's changelog and manual page")
add_custom_target(keystead_documents ALL DEPENDS ${keystead_changelog} ${keystead_manpage})
install(FILES ${keystead_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/copyright ${keystead_changelog} ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keystead)

# The Debian package.
set(KEYSTEAD_PACKAGE_MAINTAINER "Keystead Database developers <packages@keystead.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keystead)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Keystead Database developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KEYSTEAD_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "records of a church's weekly children's and youth clubs")
# The first line is the summary above; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keystead Database keeps the members and households of a church's weekly
clubs: the weekly check-in, handbook sections, points and awards, fees and
payments, a club store, reports, labels and name tags.  Several computers
can share one data folder.")
include(CPack)
