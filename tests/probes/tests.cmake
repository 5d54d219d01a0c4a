# Real runs of the program and the evidence they leave: a quiet run, a run
# next to busy processes of the test's own, the sidecar of a full processor
# run, runs confined to one processor, a worker moved between processors
# during its run, and a run in rounds. Native builds only: under emulation no figure
# is real.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    foreach(scenario quiet noisy sidecar placement moved starved rounds)
      add_test(NAME evidence_real_run_${scenario}
               COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/real_runs.py ${scenario} $<TARGET_FILE:ombrix>)
      # 77: the machine was not quiet enough for the quiet run to mean anything.
      set_tests_properties(evidence_real_run_${scenario} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS evidence_real_run)
    endforeach()
    # The quiet run alone: beside other tests (the noisy one's busy processes
    # above all) it would only ever find the machine busy and skip.
    set_tests_properties(evidence_real_run_quiet PROPERTIES RUN_SERIAL TRUE)
  endif()
endif()
