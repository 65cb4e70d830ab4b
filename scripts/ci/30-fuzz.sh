#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes for a fixed time from the seeds in
# fuzz/corpus (which stays as it is; new inputs go to the build directory).
# A crash, leak, sanitizer report or broken invariant fails the step.
# Then the high-level library's mesh views (gridquill_hl_fuzzer, seeds in
# fuzz/hl-corpus) and the collection reader of restarts
# (gridquill_pvd_reader_fuzzer, seeds in fuzz/pvd-corpus, the collections of
# tests/hl/restarts.json) for shorter times.
# Budget: under 6 minutes (a short build, 90 s, 30 s and 30 s of fuzzing).
#   GRIDQUILL_FUZZ_SECONDS      fuzzing time of the core, default 90
#   GRIDQUILL_HL_FUZZ_SECONDS   fuzzing time of the mesh views, default 30
#   GRIDQUILL_PVD_FUZZ_SECONDS  fuzzing time of the collection reader, default 30
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build reliability

build=build-ci-fuzz
seconds=${GRIDQUILL_FUZZ_SECONDS:-90}
hl_seconds=${GRIDQUILL_HL_FUZZ_SECONDS:-30}
pvd_seconds=${GRIDQUILL_PVD_FUZZ_SECONDS:-30}
rm -rf "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DGRIDQUILL_BUILD_FUZZERS=ON \
  -DGRIDQUILL_BUILD_TESTS=OFF -DGRIDQUILL_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target gridquill_api_fuzzer gridquill_hl_fuzzer \
  gridquill_pvd_reader_fuzzer

mkdir -p "$build/corpus" "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The seeds alone first, then the timed run. A failing input is kept in
# $build/artifacts/ for reproduction: gridquill_api_fuzzer <file>.
"$build/fuzz/gridquill_api_fuzzer" -runs=0 -artifact_prefix="$build/artifacts/" fuzz/corpus
GRIDQUILL_FUZZ_STATS=1 timeout $((seconds + 120)) "$build/fuzz/gridquill_api_fuzzer" \
  -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/corpus" fuzz/corpus

mkdir -p "$build/hl-corpus"
"$build/fuzz/gridquill_hl_fuzzer" -runs=0 -artifact_prefix="$build/artifacts/" fuzz/hl-corpus
timeout $((hl_seconds + 120)) "$build/fuzz/gridquill_hl_fuzzer" \
  -max_total_time="$hl_seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/hl-corpus" fuzz/hl-corpus

mkdir -p "$build/pvd-corpus"
"$build/fuzz/gridquill_pvd_reader_fuzzer" -runs=0 -artifact_prefix="$build/artifacts/" fuzz/pvd-corpus
timeout $((pvd_seconds + 120)) "$build/fuzz/gridquill_pvd_reader_fuzzer" \
  -max_total_time="$pvd_seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/pvd-corpus" fuzz/pvd-corpus
