#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The static library: built with warnings as errors and the suite run
# against it, the install tests included (C and C++ consumers through the
# CMake package and through `pkg-config --static`). The tests that load the
# shared library from Python skip themselves.
# Budget: about 3 minutes on two cores.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build

build=build-ci-static
rm -rf "$build"
cmake -S . -B "$build" -DBUILD_SHARED_LIBS=OFF -DGRIDQUILL_BUILD_TESTS=ON \
  -DGRIDQUILL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
[[ -f $build/libgridquill.a ]] || { echo "10-static: no libgridquill.a in $build" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"
