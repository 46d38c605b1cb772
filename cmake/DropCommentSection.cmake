# Run by cpack on the staged files, before the packages are made (CPACK_PRE_BUILD_SCRIPTS).
# The compilers' version strings in the programs' .comment section serve nobody at run time;
# Debian's own packaging drops the section, and so does this. The debug symbols are split off
# after it, so the build id and the -dbgsym package are unchanged by it.
find_program(OBJCOPY_EXECUTABLE objcopy REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${OBJCOPY_EXECUTABLE} --remove-section=.comment "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
