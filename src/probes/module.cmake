# The processor speed probe times a loop built like the processor tests':
# it is built as they are, without optimisation, whatever the rest of the
# probes are built with.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/SpeedProbeLoop.cpp PROPERTIES
  COMPILE_OPTIONS "${OMBRIX_OWN_FLAGS}")
