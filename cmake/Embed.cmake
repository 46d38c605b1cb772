# embed_file(OUTPUT <cpp> SYMBOL <name> INPUT <file> [NAMESPACE <ns>])
# Writes a C++ source that defines `std::span<const std::uint8_t> <ns>::<name>` holding the file's
# bytes, regenerated whenever the file changes.
function(embed_file)
  cmake_parse_arguments(E "" "OUTPUT;SYMBOL;INPUT;NAMESPACE" "" ${ARGN})
  if(NOT E_NAMESPACE)
    set(E_NAMESPACE embedded)
  endif()
  add_custom_command(
    OUTPUT ${E_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${E_INPUT} -DOUTPUT=${E_OUTPUT} -DSYMBOL=${E_SYMBOL}
            -DNAMESPACE=${E_NAMESPACE} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    DEPENDS ${E_INPUT} ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    COMMENT "Embedding ${E_INPUT}"
    VERBATIM)
endfunction()
