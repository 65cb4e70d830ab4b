#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The static library: built with warnings as errors and the suite run
# against it, the install and guest tests included (C and C++ consumers
# through the CMake package and through `pkg-config --static`). The tests
# that load the shared library from Python or Mono skip themselves, and the
# nested builds that take a library kind of their own (label
# "same-in-every-build": the README install, pip, the configure beside an
# MPI without headers) are left out, since they build here what the native
# leg builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build

build=build-ci-static
rm -rf "$build"
cmake -S . -B "$build" -DBUILD_SHARED_LIBS=OFF -DGRIDQUILL_BUILD_TESTS=ON \
  -DGRIDQUILL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
[[ -f $build/libgridquill.a ]] || { echo "10-static: no libgridquill.a in $build" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" -LE same-in-every-build
