# SPDX-License-Identifier: MIT
# Cross-builds for Linux on Debian's arm64 (cmake --preset arm64): debian-cross.cmake.
set(ZORV_CROSS_ARCH arm64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
