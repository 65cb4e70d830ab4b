#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The suite on two other hosts: cross-built with Debian's compilers for
# s390x (64-bit, big-endian) and aarch64 (64-bit ARM), warnings as errors,
# and run there by ctest under qemu-user (cmake/toolchains/). Tests that
# need the host (Python, VTK read-back, install checks, MPI) are left out
# by CMake; the Fortran binding and example run where the target's gfortran
# is installed (s390x). Each target's corpus (tests/platform/corpus.c, written during
# its ctest run) is then compared byte for byte with the committed sums,
# tests/platform/corpus.sha256, which the native suite holds its own corpus
# to (platform_corpus_bytes).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build cross

# Line tables only (-g1): reports keep their file:line, and the build
# takes about half the time that full debugging information costs.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_Fortran_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
for target in s390x-linux-gnu aarch64-linux-gnu; do
  build=build-ci-cross-${target%%-*}
  SECONDS=0
  rm -rf "$build"
  cmake -S . -B "$build" --toolchain "cmake/toolchains/$target.cmake" -DGRIDQUILL_WERROR=ON -DGRIDQUILL_BUILD_TESTS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" >/dev/null
  cmake --build "$build" -j "$(nproc)"
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
  tests/platform/compare_corpus.sh tests/platform/corpus.sha256 "$build/tests/platform/corpus"
  echo "$target: ${SECONDS} s"
done
