# SPDX-License-Identifier: BSD-3-Clause
# 64-bit IBM Z, big-endian: Debian's g++-s390x-linux-gnu, run under qemu-s390x.
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
set(gq_cross_triplet s390x-linux-gnu)
set(gq_cross_processor s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
