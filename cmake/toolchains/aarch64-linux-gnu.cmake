# SPDX-License-Identifier: BSD-3-Clause
# 64-bit ARM, little-endian: Debian's g++-aarch64-linux-gnu, run under qemu-aarch64.
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(gq_cross_triplet aarch64-linux-gnu)
set(gq_cross_processor aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
