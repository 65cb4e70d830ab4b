#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The static library: what the install rules take (the libraries, the
# checker, the Fortran module), built with warnings as errors, then the
# install and guest tests against it: C, C++, high-level, Fortran and MPI
# consumers through the static CMake package and through
# `pkg-config --static`, and gridquill inside other projects. Those are the
# tests that find something here. The unit tests link the same objects as in
# the native leg, and the nested builds that take a library kind of their own
# (label "same-in-every-build": the README install, pip, the configure
# beside an MPI without headers) build here what they build there; both are
# left out, and so are the examples.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build

# Line tables only (-g1): reports keep their file:line, and the build
# takes about half the time that full debugging information costs.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_Fortran_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
build=build-ci-static
rm -rf "$build"
# CMake's file API names the targets that have install rules.
mkdir -p "$build/.cmake/api/v1/query"
touch "$build/.cmake/api/v1/query/codemodel-v2"
cmake -S . -B "$build" -DBUILD_SHARED_LIBS=OFF -DGRIDQUILL_BUILD_TESTS=ON \
  -DGRIDQUILL_BUILD_EXAMPLES=OFF -DGRIDQUILL_WERROR=ON "${lines_only[@]}" >/dev/null
mapfile -t installed < <(/usr/bin/python3 - "$build/.cmake/api/v1/reply" <<'PYTHON'
import glob, json, os, sys
reply = sys.argv[1]
index = json.load(open(max(glob.glob(os.path.join(reply, "index-*.json")))))
model = next(o for o in index["objects"] if o["kind"] == "codemodel")
model = json.load(open(os.path.join(reply, model["jsonFile"])))
for target in model["configurations"][0]["targets"]:
    if "install" in json.load(open(os.path.join(reply, target["jsonFile"]))):
        print(target["name"])
PYTHON
)
[[ ${#installed[@]} -gt 0 ]] || { echo "10-static: no installed targets in $build" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" --target "${installed[@]}"
[[ -f $build/libgridquill.a ]] || { echo "10-static: no libgridquill.a in $build" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" \
  -L nested -LE same-in-every-build
