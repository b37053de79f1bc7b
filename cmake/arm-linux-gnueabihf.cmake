# SPDX-License-Identifier: MIT
# Cross-builds for Linux on Debian's armhf (cmake --preset armhf): debian-cross.cmake.
set(ZORV_CROSS_ARCH armhf)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
