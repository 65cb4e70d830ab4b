#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds gridquill and runs its whole test suite, installing first the Debian
# packages that the build and the tests need (every list in scripts/deps/
# but bench.txt).
#
#   scripts/test.sh                      build in ./build and run every test
#   GRIDQUILL_BUILD_DIR=dir              build somewhere else
#   GRIDQUILL_CMAKE_ARGS="-D..."         extra configure arguments, quoted as
#                                        for the shell ('-DX=a b')
#   GRIDQUILL_CTEST_ARGS="-LE nested"    extra ctest arguments (which tests, say)
#   GRIDQUILL_JOBS=n                     build and test jobs (default: nproc)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GRIDQUILL_BUILD_DIR:-$root/build}
mapfile -t extra < <(xargs -r printf '%s\n' <<<"${GRIDQUILL_CMAKE_ARGS:-}")
read -r -a select <<<"${GRIDQUILL_CTEST_ARGS:-}"
jobs=${GRIDQUILL_JOBS:-$(nproc)}

# Every dependency list but the benchmarks': the suite covers all the rest.
lists=()
for file in "$root"/scripts/deps/*.txt; do
  name=$(basename "$file" .txt)
  [[ $name == bench ]] || lists+=("$name")
done
"$root/scripts/install-deps.sh" "${lists[@]}"

cmake -S "$root" -B "$build" -DGRIDQUILL_BUILD_TESTS=ON "${extra[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "${select[@]}"
