# Only the vector-kernel source may use NEON and VFPv4. The option lands
# after the toolchain's -mfpu=vfpv3-d16 and wins; the target's own flags
# (-O0 -ffp-contract=off) still apply to it.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/arm/VectorKernels.cpp
  PROPERTIES COMPILE_OPTIONS "-mfpu=neon-vfpv4")
