# SPDX-License-Identifier: MIT
# Cross-builds for Linux on another of Debian's architectures, which ZORV_CROSS_ARCH names, with
# Debian's cross compiler and that architecture's Qt, installed beside this system's
# own (multiarch, no sysroot): Debian's Qt packages of another architecture find the host's Qt
# tools by themselves. Programs of the build run under qemu user emulation, named here since
# nothing is registered with the kernel (binfmt) to run them. dpkg-architecture names the GNU
# triplet and the processor, whose qemu has its name.
# Included by each architecture's toolchain file, which sets it:
#   cmake --preset arm64 (armhf, s390x), or -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   (arm-linux-gnueabihf.cmake, s390x-linux-gnu.cmake)
if(NOT ZORV_CROSS_ARCH)
    message(FATAL_ERROR "debian-cross.cmake: include it from a toolchain file that sets ZORV_CROSS_ARCH")
endif()
foreach(variable DEB_HOST_MULTIARCH DEB_HOST_GNU_CPU)
    execute_process(COMMAND dpkg-architecture -a${ZORV_CROSS_ARCH} -q${variable}
        OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DEB_HOST_GNU_CPU})
set(CMAKE_C_COMPILER ${DEB_HOST_MULTIARCH}-gcc)
set(CMAKE_CXX_COMPILER ${DEB_HOST_MULTIARCH}-g++)
find_program(ZORV_QEMU qemu-${DEB_HOST_GNU_CPU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZORV_QEMU}")
