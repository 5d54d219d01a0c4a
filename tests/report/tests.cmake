# Real results files of this machine, compared and shown in a real browser;
# sample files with five runs a test, for the charts' error bars.
# Native builds only: the runs would take too long under the emulator, and
# the browser is a host program.
if(NOT CMAKE_CROSSCOMPILING)
  # Results files with evidence of five runs a test, for the error bars.
  add_executable(sample_report ${CMAKE_CURRENT_LIST_DIR}/sample_report.cpp)
  target_compile_options(sample_report PRIVATE ${OMBRIX_OWN_FLAGS})
  target_include_directories(sample_report PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(sample_report PRIVATE ombrix_core)

  find_program(OMBRIX_REPORT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(OMBRIX_CHROMIUM NAMES chromium PATHS /usr/bin NO_DEFAULT_PATH)
  if(OMBRIX_REPORT_PYTHON AND OMBRIX_CHROMIUM)
    set(real_results_dir ${CMAKE_BINARY_DIR}/report-test)
    set(real_results_script ${CMAKE_CURRENT_LIST_DIR}/real_results.py)

    add_test(NAME real_results_files
             COMMAND ${OMBRIX_REPORT_PYTHON} ${real_results_script} make $<TARGET_FILE:ombrix> ${real_results_dir})
    set_tests_properties(real_results_files PROPERTIES
      FIXTURES_SETUP real_results TIMEOUT 600 LABELS browser RUN_SERIAL TRUE)

    add_test(NAME compare_real_results_files
             COMMAND ${OMBRIX_REPORT_PYTHON} ${real_results_script} compare $<TARGET_FILE:ombrix> ${real_results_dir})
    set_tests_properties(compare_real_results_files PROPERTIES FIXTURES_REQUIRED real_results TIMEOUT 60 LABELS compare)

    # The screenshot stays in the build directory as the run's artefact.
    add_test(NAME report_in_browser
             COMMAND sh -c "\"$1\" --report \"$2/report.html\" \"$2/first.ox\" \"$2/second.ox\" &&
                            \"$3\" \"$4\" \"$5\" \"$2/report.html\" \"$2/report.png\""
                     sh $<TARGET_FILE:ombrix> ${real_results_dir} ${OMBRIX_REPORT_PYTHON}
                     ${CMAKE_CURRENT_LIST_DIR}/browser_check.py ${OMBRIX_CHROMIUM})
    set_tests_properties(report_in_browser PROPERTIES
      FIXTURES_REQUIRED real_results TIMEOUT 180 LABELS browser)

    # Files with five runs a test: the charts' error bars drawn in the browser.
    set(error_bars_dir ${CMAKE_BINARY_DIR}/report-error-bars)
    add_test(NAME report_error_bars_in_browser
             COMMAND sh -c "rm -rf \"$2\" && mkdir -p \"$2\" && \"$1\" \"$2\" >/dev/null &&
                            \"$3\" --report \"$2/report.html\" \"$2/first.ox\" \"$2/second.ox\" &&
                            \"$4\" \"$5\" \"$6\" \"$2/report.html\" \"$2/report.png\" --error-bars"
                     sh $<TARGET_FILE:sample_report> ${error_bars_dir} $<TARGET_FILE:ombrix> ${OMBRIX_REPORT_PYTHON}
                     ${CMAKE_CURRENT_LIST_DIR}/browser_check.py ${OMBRIX_CHROMIUM})
    set_tests_properties(report_error_bars_in_browser PROPERTIES TIMEOUT 180 LABELS browser)

    # A crafted file's controls and bidirectional characters shown as
    # escapes in their order, and a long name wrapped, as rendered.
    add_test(NAME report_hostile_texts_in_browser
             COMMAND ${OMBRIX_REPORT_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/hostile_report.py $<TARGET_FILE:ombrix>
                     ${OMBRIX_CHROMIUM} ${CMAKE_BINARY_DIR}/report-hostile)
    set_tests_properties(report_hostile_texts_in_browser PROPERTIES TIMEOUT 180 LABELS browser)
  else()
    message(WARNING "python3 or chromium not found: the report's browser test is not registered")
  endif()
endif()
