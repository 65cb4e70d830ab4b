#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes each for a fixed time from its
# seeds: the library's calls from fuzz/corpus, gridquill-check's reading of
# files from fuzz/corpus-check (both stay as they are; new inputs go to the
# build directory). A crash, leak, sanitizer report, hang or broken
# invariant fails the step.
# Budget: under 6 minutes (a short build and 90 s of fuzzing per target).
#   GRIDQUILL_FUZZ_SECONDS   fuzzing time, default 90
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build reliability

build=build-ci-fuzz
seconds=${GRIDQUILL_FUZZ_SECONDS:-90}
rm -rf "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DGRIDQUILL_BUILD_FUZZERS=ON \
  -DGRIDQUILL_BUILD_TESTS=OFF -DGRIDQUILL_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
targets=(gridquill_api_fuzzer)
if grep -q '^GRIDQUILL_BUILD_CHECK:BOOL=ON' "$build/CMakeCache.txt"; then
  targets+=(gridquill_check_fuzzer)
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The seeds alone first, then the timed run. A failing input is kept in
# $build/artifacts-<target>/ for reproduction: <target> <file>.
for target in "${targets[@]}"; do
  case $target in
    gridquill_api_fuzzer) seeds=fuzz/corpus ;;
    gridquill_check_fuzzer) seeds=fuzz/corpus-check ;;
  esac
  corpus="$build/corpus-$target" artifacts="$build/artifacts-$target"
  mkdir -p "$corpus" "$artifacts"
  "$build/fuzz/$target" -runs=0 -artifact_prefix="$artifacts/" "$seeds"
  GRIDQUILL_FUZZ_STATS=1 timeout $((seconds + 120)) "$build/fuzz/$target" \
    -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds"
done
