#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes each for a fixed time from its
# seeds (which stay as they are; new inputs go to the build directory):
#   gridquill_api_fuzzer         the library's calls            fuzz/corpus
#   gridquill_check_fuzzer       gridquill-check's file reading  fuzz/corpus-check
#   gridquill_hl_fuzzer          the high-level mesh views      fuzz/hl-corpus
#   gridquill_pvd_reader_fuzzer  the collection reader of restarts (the
#                                collections of tests/hl/restarts.json)
#                                                               fuzz/pvd-corpus
#   gridquill_series_journal_fuzzer  the journal of a series    fuzz/journal-corpus
# A crash, leak, sanitizer report, hang or broken invariant fails the step.
# Each fuzzer is one process on one core: as many run at once as there are
# processors (the longest first), so that two cores take 90 s for the
# library and the checker together, then 30 s for the other two.
#   GRIDQUILL_FUZZ_SECONDS      fuzzing time of the library and the checker, default 90
#   GRIDQUILL_HL_FUZZ_SECONDS   fuzzing time of the mesh views, default 30
#   GRIDQUILL_PVD_FUZZ_SECONDS  fuzzing time of the collection reader, default 30
#   GRIDQUILL_JOURNAL_FUZZ_SECONDS  fuzzing time of the series' journal, default 20
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build reliability check

# Line tables only (-g1): reports keep their file:line, and the build
# takes about half the time that full debugging information costs.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_Fortran_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
build=build-ci-fuzz
seconds=${GRIDQUILL_FUZZ_SECONDS:-90}
hl_seconds=${GRIDQUILL_HL_FUZZ_SECONDS:-30}
pvd_seconds=${GRIDQUILL_PVD_FUZZ_SECONDS:-30}
journal_seconds=${GRIDQUILL_JOURNAL_FUZZ_SECONDS:-20}
rm -rf "$build"
# docs/reliability.md's lines (its blocks marked for this step): the
# configure and build lines run here with this step's directory and flags;
# each fuzzer it starts is one this step fuzzes, from the same seeds and
# with the same largest input.
mapfile -t page < <(/usr/bin/python3 tests/docs/page_lines.py docs/reliability.md scripts/ci/30-fuzz.sh)
[[ ${#page[@]} -ge 3 && ${page[0]} == *" cmake -S . -B build-fuzz "* && ${page[1]} == "cmake --build build-fuzz "* ]] ||
  { echo "30-fuzz: docs/reliability.md's fuzzing block does not begin by configuring and building build-fuzz" >&2; exit 1; }
eval "${page[0]//build-fuzz/$build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo '"${lines_only[@]}"' '>/dev/null'
# target:seeds:seconds:largest input
runs=("gridquill_api_fuzzer:fuzz/corpus:$seconds:8192"
      "gridquill_hl_fuzzer:fuzz/hl-corpus:$hl_seconds:4096"
      "gridquill_pvd_reader_fuzzer:fuzz/pvd-corpus:$pvd_seconds:4096"
      "gridquill_series_journal_fuzzer:fuzz/journal-corpus:$journal_seconds:4096")
if grep -q '^GRIDQUILL_BUILD_CHECK:BOOL=ON' "$build/CMakeCache.txt"; then
  runs+=("gridquill_check_fuzzer:fuzz/corpus-check:$seconds:8192")
fi
for line in "${page[@]:2}"; do
  [[ $line =~ ^mkdir\ -p\ [^\ ]+\ \&\&\ build-fuzz/fuzz/([a-z_]+)\ -max_len=([0-9]+)\ [^\ ]+\ ([^\ ]+)$ ]] &&
    printf '%s\n' "${runs[@]}" | grep -qx "${BASH_REMATCH[1]}:${BASH_REMATCH[3]}:[0-9]*:${BASH_REMATCH[2]}" ||
    { echo "30-fuzz: docs/reliability.md starts a fuzzer otherwise than this step: $line" >&2; exit 1; }
done
targets=()
for run in "${runs[@]}"; do targets+=("${run%%:*}"); done
eval "${page[1]//build-fuzz/$build}" --target '"${targets[@]}"'

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The seeds alone first, then the timed run, its output in
# $build/<target>.log (shown at the end). A failing input is kept in
# $build/artifacts-<target>/ for reproduction: <target> <file>.
fuzz() {
  local target=$1 seeds=$2 time=$3 length=$4
  local corpus="$build/corpus-$target" artifacts="$build/artifacts-$target"
  mkdir -p "$corpus" "$artifacts"
  "$build/fuzz/$target" -runs=0 -artifact_prefix="$artifacts/" "$seeds" &&
    GRIDQUILL_FUZZ_STATS=1 timeout $((time + 120)) "$build/fuzz/$target" \
      -max_total_time="$time" -max_len="$length" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "$seeds"
}
mapfile -t runs < <(printf '%s\n' "${runs[@]}" | sort -t: -k3,3nr)
declare -A running=()
failed=()
# Waits for one fuzzer to end and shows its log.
reap() {
  local pid status=0 target
  wait -n -p pid "${!running[@]}" || status=$?
  target=${running[$pid]}
  unset "running[$pid]"
  echo "== $target (exit $status)"
  cat "$build/$target.log"
  [[ $status -eq 0 ]] || failed+=("$target")
}
for run in "${runs[@]}"; do
  IFS=: read -r target seeds time length <<<"$run"
  while [[ ${#running[@]} -ge $(nproc) ]]; do reap; done
  fuzz "$target" "$seeds" "$time" "$length" >"$build/$target.log" 2>&1 &
  running[$!]=$target
done
while [[ ${#running[@]} -gt 0 ]]; do reap; done
[[ ${#failed[@]} -eq 0 ]] || { echo "30-fuzz: failed: ${failed[*]}" >&2; exit 1; }
