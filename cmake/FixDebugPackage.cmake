# Run by cpack after the packages are made (CPACK_POST_BUILD_SCRIPTS). CPack's -dbgsym package
# lists its file in md5sums under the absolute path of CPack's staging tree, which dpkg --verify
# and debsums then report as missing. This rebuilds the .ddeb as Debian's own tools lay out a
# debug package: md5sums relative to the root, the debug file not executable, and the doc folder
# a link to the program's, whose copyright covers it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  get_filename_component(name "${package}" NAME_WE)
  string(REGEX REPLACE "-dbgsym_.*$" "" program_package "${name}")
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/fix-${name}")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  set(md5sums "")
  foreach(file IN LISTS debug_files)
    file(CHMOD "${tree}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${tree}/${file}" sum)
    string(APPEND md5sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
  file(CHMOD "${tree}/DEBIAN/md5sums" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK "${program_package}" "${tree}/usr/share/doc/${program_package}-dbgsym"
       SYMBOLIC)

  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
