# layer_include_root(<target> <folder>...)
# Gives <target> an include root of its own that holds only the named folders of src/ (as links),
# so that "<folder>/name.h" resolves for the target and for whatever links it, and a folder of a
# layer above it does not: an include that points upward fails to build.
function(layer_include_root target)
  set(root ${PROJECT_BINARY_DIR}/layer-include/${target})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${ARGN})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
