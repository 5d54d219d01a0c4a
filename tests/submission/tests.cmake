# Submission end to end: a program of its own that starts the loopback
# results service (FTP, HTTPS) for each run. Native builds only: the service
# is a host Python program.
if(NOT CMAKE_CROSSCOMPILING)
  # Debian's interpreter, which carries pyftpdlib, whatever python3 comes
  # first on PATH.
  find_program(OMBRIX_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT OMBRIX_TEST_PYTHON)
    message(FATAL_ERROR "/usr/bin/python3 is needed for the submission tests (tools/install-deps.sh installs it)")
  endif()
  add_executable(ombrix_submission_tests ${CMAKE_CURRENT_LIST_DIR}/service/submission_service_test.cpp)
  target_compile_options(ombrix_submission_tests PRIVATE ${OMBRIX_OWN_FLAGS})
  # The service reads the salt from the same generated file the program is
  # built with, so the two never disagree.
  target_compile_definitions(ombrix_submission_tests PRIVATE
    OMBRIX_TEST_PYTHON="${OMBRIX_TEST_PYTHON}"
    OMBRIX_TEST_SERVICE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/service/results_service.py"
    OMBRIX_TEST_SALT_FILE="${OMBRIX_CHECKSUM_SALT_FILE}")
  target_include_directories(ombrix_submission_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(ombrix_submission_tests PRIVATE ombrix_core GTest::gtest GTest::gtest_main)
  gtest_discover_tests(ombrix_submission_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 LABELS service)
endif()
