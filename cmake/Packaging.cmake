# Installation and the Debian package of this build directory's target
# (amd64, armhf or arm64), made with CPack's DEB generator; tools/package.sh
# runs it for each target. The package holds the program only (no tests, no
# benches), its manual page and the README, plus the changelog and copyright
# file every Debian package carries.
include(GNUInstallDirs)

# The package version is the program's own: read from the constants it
# reports with --version, so the two never disagree.
set(_ombrix_version_header ${CMAKE_SOURCE_DIR}/src/results/Baseline.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ombrix_version_header})
foreach(part MAJOR_VERSION MINOR_VERSION BUILD)
  file(STRINGS ${_ombrix_version_header} _line REGEX "^const int PROGRAM_${part} = [0-9]+;")
  if(NOT _line MATCHES "= ([0-9]+)")
    message(FATAL_ERROR "PROGRAM_${part} not found in ${_ombrix_version_header}")
  endif()
  set(_ombrix_${part} ${CMAKE_MATCH_1})
endforeach()
set(OMBRIX_PACKAGE_VERSION "${_ombrix_MAJOR_VERSION}.${_ombrix_MINOR_VERSION}.${_ombrix_BUILD}")

# Debian's names for the three targets.
set(_ombrix_debian_arch_x86_64 amd64)
set(_ombrix_debian_arch_armhf armhf)
set(_ombrix_debian_arch_arm64 arm64)
set(OMBRIX_DEBIAN_ARCH ${_ombrix_debian_arch_${OMBRIX_ARCH}})

# Debian wants manual pages and the larger documents gzipped, without a time
# stamp inside (-n) so that the same sources give the same package.
set(_ombrix_package_files ${CMAKE_BINARY_DIR}/package-files)
set(_ombrix_gzipped)
function(ombrix_gzip_for_package source name)
  set(plain ${_ombrix_package_files}/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND gzip -9 -n -f ${plain}
    DEPENDS ${source}
    VERBATIM)
  set(_ombrix_gzipped ${_ombrix_gzipped} ${plain}.gz PARENT_SCOPE)
endfunction()
ombrix_gzip_for_package(${CMAKE_SOURCE_DIR}/doc/ombrix.1 ombrix.1)
ombrix_gzip_for_package(${CMAKE_SOURCE_DIR}/README.md README.md)
ombrix_gzip_for_package(${CMAKE_SOURCE_DIR}/doc/debian/changelog changelog)
add_custom_target(ombrix_package_files ALL DEPENDS ${_ombrix_gzipped})

install(TARGETS ombrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_ombrix_package_files}/ombrix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/doc/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ombrix)
install(FILES ${_ombrix_package_files}/README.md.gz ${_ombrix_package_files}/changelog.gz
              ${CMAKE_SOURCE_DIR}/doc/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page must render without a single warning, both as man shows
# it and with every groff warning switched on.
if(OMBRIX_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME manual_page_renders_cleanly
           COMMAND sh -c "man --warnings --local-file \"$1\" >/dev/null && groff -man -ww -z \"$1\""
                   sh ${CMAKE_SOURCE_DIR}/doc/ombrix.1)
  set_tests_properties(manual_page_renders_cleanly PROPERTIES
    LABELS doc
    ENVIRONMENT MANWIDTH=80
    FAIL_REGULAR_EXPRESSION ".")
endif()

# Who answers for the package; release builds set the real address.
set(OMBRIX_PACKAGE_MAINTAINER "Zorvath Ombrix maintainers <maintainers@ombrix.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_VENDOR "Zorvath Ombrix")
set(CPACK_PACKAGE_VERSION ${OMBRIX_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${OMBRIX_DEBIAN_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OMBRIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "processor and memory benchmark for ARM boards and other Linux machines")
# CPack puts the summary on the first line, above this text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zorvath Ombrix measures a machine's processor (nine tests run in parallel
worker processes: integer and floating-point arithmetic, primes, sorting,
encryption, compression, a single-threaded mix, physics and vector
instructions) and memory (database operations, cached and uncached reads,
writes, available memory, latency and threaded reads). It condenses the
results into two scores, the CPU Tresk and the Memory Tresk, describes the
machine, saves a checksummed YAML results file and can submit it to a
results service.
.
It runs on a terminal with a status screen, or without one from the
command line.")

# Dependencies: CPack runs dpkg-shlibdeps on the installed program, and the
# package depends on the Debian packages of the libraries it links. For a
# cross build dpkg-shlibdeps is told the target architecture through
# DEB_HOST_ARCH (set by PackagingProjectConfig.cmake while the package is
# made): it then reads the program with the target's objdump and looks first
# in the target's multiarch directories, where the :armhf / :arm64 library
# packages are, instead of relying on finding them through ld.so.conf.
# Letting CPack run it keeps one way for all three targets.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not a linked library: --report reads Chart.js from /usr/share/javascript
# when it writes a page.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjs-chart.js")
set(CPACK_OMBRIX_DEB_HOST_ARCH ${OMBRIX_DEBIAN_ARCH})
set(CPACK_OMBRIX_CHANGELOG ${CMAKE_SOURCE_DIR}/doc/debian/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackagingProjectConfig.cmake)

include(CPack)
