# 64-bit ARM runs the same NEON kernels and kernel table as 32-bit ARM; NEON
# and fused multiply-add are in its base instruction set, so no extra option.
target_sources(ombrix_core PRIVATE
  ${CMAKE_SOURCE_DIR}/src/platform/armhf/VectorKernels.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/armhf/NeonKernelTable.cpp)
