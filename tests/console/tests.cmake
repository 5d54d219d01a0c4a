# Terminal tests of the console: tmux runs the program and reads its screen.
# Native builds only: the emulator offers no terminal to drive.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 COMPONENTS Interpreter)
  find_program(OMBRIX_TMUX tmux)
  if(Python3_Interpreter_FOUND AND OMBRIX_TMUX)
    # The program with runners of fixed short length that hold real worker
    # processes: a run can always be watched and interrupted.
    add_executable(paced_ombrix ${CMAKE_CURRENT_LIST_DIR}/paced_ombrix.cpp)
    target_compile_options(paced_ombrix PRIVATE ${OMBRIX_OWN_FLAGS})
    target_link_libraries(paced_ombrix PRIVATE ombrix_core)

    set(tmux_script ${CMAKE_CURRENT_LIST_DIR}/tmux_e2e.py)
    set(console_terminal_tests
      "console_tmux_auto_run_paced|auto-run|$<TARGET_FILE:paced_ombrix>|--require-progress"
      "console_tmux_auto_run|auto-run|$<TARGET_FILE:ombrix>|"
      "console_tmux_interactive_paced|interactive|$<TARGET_FILE:paced_ombrix>|--require-progress"
      "console_tmux_interactive|interactive|$<TARGET_FILE:ombrix>|"
      "console_tmux_ctrl_c_paced|interrupt|$<TARGET_FILE:paced_ombrix>|--via=keys"
      "console_tmux_sigint_paced|interrupt|$<TARGET_FILE:paced_ombrix>|--via=signal"
      "console_tmux_ctrl_c|interrupt|$<TARGET_FILE:ombrix>|--via=keys"
      "console_tmux_escape_paced|interrupt|$<TARGET_FILE:paced_ombrix>|--via=escape"
      "console_tmux_escape|interrupt|$<TARGET_FILE:ombrix>|--via=escape"
      "console_tmux_interactive_escape_paced|interrupt-interactive|$<TARGET_FILE:paced_ombrix>|--via=escape"
      "console_tmux_interactive_ctrl_c_paced|interrupt-interactive|$<TARGET_FILE:paced_ombrix>|--via=keys"
      "console_tmux_idle_ctrl_c|idle-ctrl-c|$<TARGET_FILE:ombrix>|"
      "console_tmux_hostile_compare|hostile-compare|$<TARGET_FILE:ombrix>|")
    foreach(entry ${console_terminal_tests})
      string(REPLACE "|" ";" fields "${entry}")
      list(GET fields 0 name)
      list(GET fields 1 scenario)
      list(GET fields 2 binary)
      list(GET fields 3 extra)
      add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${tmux_script} ${scenario} ${binary} ${extra})
      # 77: the real runners finished before the run could be interrupted.
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS terminal)
    endforeach()
  else()
    message(WARNING "tmux or python3 not found: the console's terminal tests are not registered")
  endif()
  # Where the outputs go: real devices, FIFOs, pipes, file-size limits and
  # signals around the real program.
  if(Python3_Interpreter_FOUND)
    add_test(NAME console_outputs
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/outputs_e2e.py $<TARGET_FILE:ombrix>
                     ${OMBRIX_CHECKSUM_SALT_FILE})
    set_tests_properties(console_outputs PROPERTIES TIMEOUT 300 LABELS outputs)
    # --verify and --compare of stored files: hostile names, evidence that
    # cannot be read or does not explain its results file, unsigned evidence.
    add_test(NAME console_stored_files
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/stored_files_e2e.py $<TARGET_FILE:ombrix>
                     ${OMBRIX_CHECKSUM_SALT_FILE})
    set_tests_properties(console_stored_files PROPERTIES TIMEOUT 120 LABELS outputs)
  endif()
endif()
