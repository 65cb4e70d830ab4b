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
# to (platform_corpus_bytes). The commands are docs/platforms.md's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# The lines docs/platforms.md shows for s390x (its block marked for this
# step), run for each target with its name and this step's build directory
# put in, and this step's flags added: what a user pastes is what CI runs.
mapfile -t page < <(/usr/bin/python3 tests/docs/page_lines.py docs/platforms.md scripts/ci/50-cross.sh)
kinds=$(printf '%s\n' "${page[@]}" | awk '{print $1}' | tr '\n' ' ')
[[ $kinds == "scripts/install-deps.sh cmake cmake ctest tests/platform/compare_corpus.sh " ]] ||
  { echo "50-cross: docs/platforms.md's cross block is not install, configure, build, test, compare: $kinds" >&2; exit 1; }

# Line tables only (-g1): reports keep their file:line, and the build
# takes about half the time that full debugging information costs.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_Fortran_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
eval "${page[0]}"
for target in s390x-linux-gnu aarch64-linux-gnu; do
  arch=${target%%-*}
  build=build-ci-cross-$arch
  SECONDS=0
  rm -rf "$build"
  for line in "${page[@]:1}"; do
    line=${line//s390x/$arch}
    line=${line//build-$arch/$build}
    case $line in
      "cmake -S "*) eval "$line" -DGRIDQUILL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo '"${lines_only[@]}"' '>/dev/null' ;;
      "ctest "*) eval "$line" --output-on-failure -j '"$(nproc)"' ;;
      *) eval "$line" ;;
    esac
  done
  echo "$target: ${SECONDS} s"
done
