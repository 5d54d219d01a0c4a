# The results-file checksum is SHA-1 over the YAML text followed by a salt the
# results server shares. The salt is a build setting: release builds set
# OMBRIX_CHECKSUM_SALT to the server's 128-character text (for instance with
# an initial-cache file, -C salt.cmake, so it stays out of shell history).
# The default below is for development only; files it signs are not accepted
# by the real server, which warns when it is set up with it.
set(OMBRIX_DEVELOPMENT_SALT
    "ombrix-development-salt.*31*oF-me7CtSHVrc*X0P5:LzMDclAjQRFHoxxzMRRf6i7M7P12SYX-Y9!wFR_n,-cwsSvKZbqen39ei:h~*ou!kE,c.3bf=oVqWAzrN")
set(OMBRIX_CHECKSUM_SALT "${OMBRIX_DEVELOPMENT_SALT}"
    CACHE STRING "Checksum salt shared with the results server (128 printable ASCII characters, no spaces)")
mark_as_advanced(OMBRIX_CHECKSUM_SALT)

string(LENGTH "${OMBRIX_CHECKSUM_SALT}" _salt_length)
if(NOT _salt_length EQUAL 128 OR NOT OMBRIX_CHECKSUM_SALT MATCHES "^[!-~]+$")
  message(FATAL_ERROR "OMBRIX_CHECKSUM_SALT must be 128 printable ASCII characters without spaces")
endif()
string(FIND "${OMBRIX_CHECKSUM_SALT}" ")ombrix_salt\"" _salt_delimiter)
if(NOT _salt_delimiter EQUAL -1)
  message(FATAL_ERROR "OMBRIX_CHECKSUM_SALT must not contain the text )ombrix_salt\"")
endif()

# The salt reaches one source only, through a generated file rather than a
# compiler definition, so it never shows on a compiler command line.
set(OMBRIX_CHECKSUM_SALT_DIR ${CMAKE_BINARY_DIR}/generated/results)
set(OMBRIX_CHECKSUM_SALT_FILE ${OMBRIX_CHECKSUM_SALT_DIR}/ChecksumSalt.inc)
# Written to a staging file and copied only when it changed, so that
# re-running cmake does not rebuild the source.
file(WRITE ${OMBRIX_CHECKSUM_SALT_FILE}.new "R\"ombrix_salt(${OMBRIX_CHECKSUM_SALT})ombrix_salt\"\n")
configure_file(${OMBRIX_CHECKSUM_SALT_FILE}.new ${OMBRIX_CHECKSUM_SALT_FILE} COPYONLY)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ChecksumSalt.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${OMBRIX_CHECKSUM_SALT_DIR}
  OBJECT_DEPENDS ${OMBRIX_CHECKSUM_SALT_FILE})

# The development default, public in this tree, for the results server to
# recognise: in a directory of its own, away from the build's salt.
set(OMBRIX_DEVELOPMENT_SALT_DIR ${CMAKE_BINARY_DIR}/generated/development-salt)
file(WRITE ${OMBRIX_DEVELOPMENT_SALT_DIR}/DevelopmentSalt.inc.new "R\"ombrix_salt(${OMBRIX_DEVELOPMENT_SALT})ombrix_salt\"\n")
configure_file(${OMBRIX_DEVELOPMENT_SALT_DIR}/DevelopmentSalt.inc.new ${OMBRIX_DEVELOPMENT_SALT_DIR}/DevelopmentSalt.inc
               COPYONLY)
