# The version being built (ORVEL_VERSION: the project's unless overridden), handed to the code
# as a generated header of the manifest ("manifest/version.h"), which answers it. Every
# directory of the tree sees it, so the file that answers the version needs no setting of its
# own target.
set(ORVEL_VERSION_DIR ${PROJECT_BINARY_DIR}/version)
file(CONFIGURE OUTPUT ${ORVEL_VERSION_DIR}/manifest/version.h
     CONTENT "// Generated from the version being built (cmake/Version.cmake); do not edit.
#pragma once
#define ORVEL_VERSION \"@ORVEL_VERSION@\"
" @ONLY)
include_directories(${ORVEL_VERSION_DIR})

# The release date in the forms the packaging files want: a changelog trailer (RFC 5322) and
# the plain date of the man page and the metainfo.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${ORVEL_RELEASE_DATE}"
                OUTPUT_VARIABLE ORVEL_RELEASE_DATE_RFC5322 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_status ERROR_VARIABLE date_error)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "ORVEL_RELEASE_DATE (${ORVEL_RELEASE_DATE}) is no date: ${date_error}")
endif()
# The same date as seconds since the epoch, midnight UTC: the default SOURCE_DATE_EPOCH of the
# package (cmake/Packaging.cmake), so that its file dates are the release's and not the build's.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u +%s -d "${ORVEL_RELEASE_DATE}"
                OUTPUT_VARIABLE ORVEL_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
