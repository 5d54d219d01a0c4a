# Cross-built tests run under qemu-user, several times slower than a board:
# the few tests too long for that know it from this definition.
if(CMAKE_CROSSCOMPILING)
  target_compile_definitions(ombrix_tests PRIVATE OMBRIX_TESTS_EMULATED)
endif()
