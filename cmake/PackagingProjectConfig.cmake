# Read by cpack while it makes the package (CPACK_PROJECT_CONFIG_FILE in
# Packaging.cmake); only CPACK_* variables are known here.

# dpkg-shlibdeps, run by CPack, takes the target architecture from
# DEB_HOST_ARCH: it then searches the target's multiarch library directories
# and reads the program with the target's objdump.
set(ENV{DEB_HOST_ARCH} ${CPACK_OMBRIX_DEB_HOST_ARCH})

# The changelog's latest entry must name the version being packaged.
file(STRINGS ${CPACK_OMBRIX_CHANGELOG} _ombrix_changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." _ombrix_version_pattern ${CPACK_PACKAGE_VERSION})
if(NOT _ombrix_changelog_top MATCHES "^${CPACK_PACKAGE_NAME} \\(${_ombrix_version_pattern}\\) ")
  message(FATAL_ERROR "The latest entry of ${CPACK_OMBRIX_CHANGELOG} is not for version "
                      "${CPACK_PACKAGE_VERSION}: add one before packaging")
endif()
