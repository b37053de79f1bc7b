# SPDX-License-Identifier: MIT
# Cross-builds for Linux on arm64 with Debian's cross compiler and its arm64 Qt, installed beside
# this system's own (multiarch, no sysroot): Debian's arm64 Qt packages find the host's Qt tools
# by themselves. Programs of the build run under qemu-aarch64, named here since nothing is
# registered with the kernel (binfmt) to run them.
#   cmake --preset arm64, or -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
find_program(ZORV_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZORV_QEMU_AARCH64}")
