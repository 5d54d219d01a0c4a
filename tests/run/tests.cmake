# Real soaks of the program: a slow-down made by lowering a control group's
# processor quota at a known moment, a soak stopped by SIGINT, and a
# one-minute soak, which also runs under the emulator for cross builds.
find_program(OMBRIX_SOAK_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(OMBRIX_SOAK_PYTHON)
  set(soak_script ${CMAKE_CURRENT_LIST_DIR}/soak_real.py)
  add_test(NAME soak_one_minute
           COMMAND ${OMBRIX_SOAK_PYTHON} ${soak_script} minute $<TARGET_FILE:ombrix> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(soak_one_minute PROPERTIES TIMEOUT 900 LABELS soak)
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME soak_interrupted COMMAND ${OMBRIX_SOAK_PYTHON} ${soak_script} interrupt $<TARGET_FILE:ombrix>)
    set_tests_properties(soak_interrupted PROPERTIES TIMEOUT 300 LABELS soak)
    # 77: no control group could be written, or others kept the machine busy.
    add_test(NAME soak_cgroup_slowdown COMMAND ${OMBRIX_SOAK_PYTHON} ${soak_script} cgroup $<TARGET_FILE:ombrix>)
    set_tests_properties(soak_cgroup_slowdown PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS soak RUN_SERIAL TRUE)
  endif()
else()
  message(WARNING "python3 not found: the real soaks are not registered")
endif()
