# 32-bit ARMv7-A hard-float, the reference board target (Thumb-2, VFPv3-D16,
# tuned for Cortex-A9). Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_ASM_COMPILER arm-linux-gnueabihf-gcc)
set(_arm_flags "-march=armv7-a -mthumb -mfpu=vfpv3-d16 -mfloat-abi=hard -mtune=cortex-a9")
set(CMAKE_C_FLAGS_INIT "${_arm_flags}")
# Everything is built by one compiler, so the GCC 7.1 parameter-passing
# notes about 64-bit vector elements concern nobody.
set(CMAKE_CXX_FLAGS_INIT "${_arm_flags} -Wno-psabi")
set(CMAKE_ASM_FLAGS_INIT "${_arm_flags}")
set(PKG_CONFIG_EXECUTABLE /usr/bin/arm-linux-gnueabihf-pkg-config)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm;-cpu;cortex-a15)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
