# Installation layout and the Debian package of the program.
include(GNUInstallDirs)
# Folders made while installing get these whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(ORVEL_APP_ID "io.orvel.desktop.whiteboard")
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS orvel-whiteboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orvel-page LIBRARY DESTINATION ${ORVEL_PAGE_EXTENSION_DIR})
install(FILES ${pkg}/${ORVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The files that name the version are made from the project's version and release date.
configure_file(${pkg}/${ORVEL_APP_ID}.metainfo.xml.in ${pkg_out}/${ORVEL_APP_ID}.metainfo.xml
               @ONLY)
configure_file(${pkg}/changelog.in ${pkg_out}/changelog @ONLY)
configure_file(${pkg}/orvel-whiteboard.1.in ${pkg_out}/orvel-whiteboard.1 @ONLY)
install(FILES ${pkg_out}/${ORVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Every size is drawn from icons/icon.svg by tools/render-icons; the drawing itself is the
# scalable icon.
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon IN ITEMS "16x16:16x16.png" "24x24:24x24.png" "32x32:32x32.png" "48x48:48x48.png"
                      "64x64:64x64.png" "128x128:128x128.png" "256x256:128x128@2x.png"
                      "512x512:icon.png")
  string(REPLACE ":" ";" parts ${icon})
  list(GET parts 0 size)
  list(GET parts 1 file)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file} DESTINATION ${hicolor}/${size}/apps
          RENAME ${ORVEL_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/icon.svg DESTINATION ${hicolor}/scalable/apps
        RENAME ${ORVEL_APP_ID}.svg)

# Debian policy wants the copyright file and a compressed changelog in the doc folder.
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/orvel-whiteboard)
install(FILES ${pkg}/copyright DESTINATION ${docdir})
foreach(doc IN ITEMS "changelog:changelog.gz" "orvel-whiteboard.1:orvel-whiteboard.1.gz")
  string(REPLACE ":" ";" parts ${doc})
  list(GET parts 0 plain)
  list(GET parts 1 packed)
  add_custom_command(OUTPUT ${pkg_out}/${packed}
                     COMMAND gzip -9n -c ${pkg_out}/${plain} > ${pkg_out}/${packed}
                     DEPENDS ${pkg_out}/${plain} VERBATIM)
  list(APPEND packed_docs ${pkg_out}/${packed})
endforeach()
add_custom_target(orvel_packed_docs ALL DEPENDS ${packed_docs})
install(FILES ${pkg_out}/changelog.gz DESTINATION ${docdir})
install(FILES ${pkg_out}/orvel-whiteboard.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel-whiteboard)
set(CPACK_PACKAGE_VERSION ${ORVEL_VERSION})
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
# spd-say speaks only through an output module, and the one that speaks Persian is its own
# package, which a minimal install (no recommends of speech-dispatcher) leaves out. The spell
# checker of the panel's fields checks Persian and English with these dictionaries, and
# libproxy's PAC runner lets a proxy setting that names a PAC file or WPAD be honoured.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "speech-dispatcher, speech-dispatcher-espeak-ng, xdg-utils, myspell-fa, hunspell-en-us, libproxy1-plugin-webkit")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvel.example/")
# The debug-symbol package: CPack moves the program's symbols to orvel-whiteboard-dbgsym, where a
# debugger finds them under /usr/lib/debug/.build-id by the program's build id, and strips the
# shipped program itself. It only does so for files installed unstripped.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DropCommentSection.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/FinishPackages.cmake)
# `cpack -R <version>` would label the package with a version the program does not answer; the
# version is chosen when configuring, so cpack refuses any other.
set(CPACK_PROJECT_CONFIG_FILE ${pkg_out}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(NOT CPACK_PACKAGE_VERSION STREQUAL "@ORVEL_VERSION@")
  message(FATAL_ERROR "this tree was configured for version @ORVEL_VERSION@ and its program "
                      "answers that version; configure with -DORVEL_VERSION=${CPACK_PACKAGE_VERSION}"
                      " instead of packaging it as ${CPACK_PACKAGE_VERSION}")
endif()
# The same sources give the same package bytes wherever and whenever they are built: every date
# in it (archive members and file dates, clamped by dpkg-deb) is the release's, unless the
# builder gives SOURCE_DATE_EPOCH, as Debian's tools do. dpkg-deb runs in FinishPackages.cmake,
# a child of cpack, and inherits it from here.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "@ORVEL_RELEASE_EPOCH@")
endif()
]] @ONLY)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
