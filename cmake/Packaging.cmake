# Installation layout and the Debian package of the program.
include(GNUInstallDirs)

set(ORVEL_APP_ID "io.orvel.desktop.whiteboard")
set(pkg ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS orvel-whiteboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The shipped program resolves every symbol at start and keeps its relocations read-only.
target_link_options(orvel-whiteboard PRIVATE LINKER:-z,relro LINKER:-z,now)
install(FILES ${pkg}/${ORVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/${ORVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png"
                      "512x512:icon.png")
  string(REPLACE ":" ";" parts ${icon})
  list(GET parts 0 size)
  list(GET parts 1 file)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${ORVEL_APP_ID}.png)
endforeach()

# Debian policy wants the copyright file and a compressed changelog in the doc folder.
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/orvel-whiteboard)
install(FILES ${pkg}/copyright DESTINATION ${docdir})
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND gzip -9n -c ${pkg}/changelog > ${changelog_gz}
                   DEPENDS ${pkg}/changelog VERBATIM)
add_custom_target(orvel_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${docdir})
set(manpage_gz ${PROJECT_BINARY_DIR}/orvel-whiteboard.1.gz)
add_custom_command(OUTPUT ${manpage_gz}
                   COMMAND gzip -9n -c ${pkg}/orvel-whiteboard.1 > ${manpage_gz}
                   DEPENDS ${pkg}/orvel-whiteboard.1 VERBATIM)
add_custom_target(orvel_manpage ALL DEPENDS ${manpage_gz})
install(FILES ${manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel-whiteboard)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvel desktop standalone — whiteboard")
set(CPACK_PACKAGE_CONTACT "Orvel <desktop@orvel.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvel <desktop@orvel.example>")
# The long description only: CPack puts the summary line above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The whiteboard panel of the Orvel product in a desktop window, with speech\nthrough the desktop's speech engine and updates delivered by the panel.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvel.example/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
