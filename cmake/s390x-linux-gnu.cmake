# SPDX-License-Identifier: MIT
# Cross-builds for Linux on Debian's s390x (cmake --preset s390x): debian-cross.cmake.
set(ZORV_CROSS_ARCH s390x)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
