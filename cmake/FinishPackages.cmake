# Run by cpack after the packages are made (CPACK_POST_BUILD_SCRIPTS). Every package is unpacked
# and built again by dpkg-deb, as Debian's own tools make packages:
# - the archive is the same bytes wherever and whenever it is built: dpkg-deb sorts the members,
#   clamps their dates to SOURCE_DATE_EPOCH (set in CPackProjectConfig.cmake) and writes the ar
#   members with fixed modes, where CPack takes the builder's umask (as it does for the debug
#   package's folders, set to 0755 here);
# - CPack's -dbgsym package lists its file in md5sums under the absolute path of CPack's staging
#   tree, which dpkg --verify and debsums then report as missing. Its md5sums is written again
#   relative to the root, the debug file is made not executable, and its doc folder becomes a
#   link to the program's, whose copyright covers it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.d?deb$")
    continue()
  endif()
  get_filename_component(name "${package}" NAME_WE)
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/finish-${name}")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  # CPack makes the debug package's folders with the builder's umask; every folder of a package
  # is 0755.
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${tree}/usr/*")
  foreach(folder IN ITEMS "${tree}/usr" LISTS folders)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()

  if(package MATCHES "\\.ddeb$")
    string(REGEX REPLACE "-dbgsym_.*$" "" program_package "${name}")
    file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
    list(SORT debug_files)
    set(md5sums "")
    foreach(file IN LISTS debug_files)
      file(CHMOD "${tree}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      file(MD5 "${tree}/${file}" sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
    file(CHMOD "${tree}/DEBIAN/md5sums" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

    # Made here, so with the builder's umask unless set.
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CHMOD "${tree}/usr/share" "${tree}/usr/share/doc"
         PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)
    file(CREATE_LINK "${program_package}" "${tree}/usr/share/doc/${program_package}-dbgsym"
         SYMBOLIC)
  endif()

  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
