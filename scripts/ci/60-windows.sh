#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The Windows DLL: cross-built with mingw-w64 (POSIX threads), warnings as
# errors, and its suite run by ctest under wine (cmake/toolchains/
# x86_64-w64-mingw32.cmake): the C++ tests with the Windows file tests in
# place of the POSIX-only ones, the C99 host, the export and import-library
# check, a host of the MSVC ABI linked against gridquill.lib, and the corpus,
# which is then compared byte for byte with the committed sums
# (tests/platform/corpus.sha256, which the native suite holds its own corpus
# to); then the installed SDK with a C host compiled as docs/platforms.md
# shows, and the NuGet package with the DLLs. The commands are the page's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# The lines docs/platforms.md shows (its blocks marked for this step), with
# this step's build directory put in and its flags added: what a user
# pastes is what CI runs.
mapfile -t page < <(/usr/bin/python3 tests/docs/page_lines.py docs/platforms.md scripts/ci/60-windows.sh)
kinds=$(printf '%s\n' "${page[@]}" | awk '{print $1 " " $2}' | tr '\n' ';')
[[ $kinds == "scripts/install-deps.sh build;cmake -S;cmake --build;ctest --test-dir;cmake --install;x86_64-w64-mingw32-gcc -std=c99;" ]] ||
  { echo "60-windows: docs/platforms.md's Windows blocks are not install, configure, build, test, install, compile: $kinds" >&2; exit 1; }
eval "${page[0]}"
SECONDS=0

# Line tables only (-g1): reports keep their file:line, and the build
# takes about half the time that full debugging information costs.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_Fortran_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# A fresh tree each time, wine prefix included (made on the first run).
build=build-ci-windows
rm -rf "$build"
page_line() { local line=${page[$1]//build-windows/$build}; eval "${line//windows-sdk/$root/$build/windows-sdk}" "${@:2}"; }
root=$PWD
page_line 1 -DGRIDQUILL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo '"${lines_only[@]}"' '>/dev/null'
# One wine server for the whole build and suite (the build runs the test
# programs under wine to list their tests), started with its prefix booted
# before the first program and kept until the end. Programs started at once
# with no prefix yet each begin making one and fail; and a server that
# exits between two tests (it does a few seconds after its last program)
# can reset the connection of a program that starts at that moment ("wine
# client error ... Connection reset by peer"), which fails a good test.
prefix=$(sed -n 's/^GRIDQUILL_WINEPREFIX:PATH=//p' "$build/CMakeCache.txt")
if [[ -n $prefix ]] && command -v wineserver >/dev/null; then
  mkdir -p "$prefix"
  export WINEPREFIX=$prefix WINEDEBUG=-all
  # Persistent first: once wineboot has started a server, -p refuses (exit 2).
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wineboot -i >/dev/null 2>&1 || true
fi
page_line 2
# A program that crashes under wine waits for wine's debugger: a minute
# per test makes that a failure instead of a stalled step.
page_line 3 --output-on-failure -j '"$(nproc)"' --timeout 60
tests/platform/compare_corpus.sh tests/platform/corpus.sha256 "$build/tests/platform/corpus"
# The page's SDK: installed, and a C host (the README's program as solver.c)
# compiled against it as the page shows, run under wine beside the DLL.
page_line 4 '>/dev/null'
host=$build/sdk-host
mkdir -p "$host"
cp examples/readme_example.c "$host/solver.c"
cp "$build/windows-sdk/bin/gridquill.dll" "$host/"
(cd "$host" && page_line 5 && wine ./solver.exe >/dev/null && [[ -s example.vtu ]]) ||
  { echo "60-windows: the program compiled as docs/platforms.md shows does not write example.vtu" >&2; exit 1; }

# The NuGet package with these DLLs under runtimes/win-x64/native beside
# the native tree's Linux libraries, taken by the Mono consumer, where nuget
# and Mono are installed (scripts/deps/csharp.txt).
if command -v nuget >/dev/null && command -v mcs >/dev/null && command -v mono >/dev/null &&
  command -v unzip >/dev/null; then
  # The Linux libraries of the native leg's tree (build-ci), up to date
  # already after .ci/run's first leg; a tree of their own where there is none.
  native=${GRIDQUILL_NATIVE_BUILD:-build-ci}
  if [[ ! -f $native/CMakeCache.txt ]]; then
    native=build-ci-windows-native
    cmake -S . -B "$native" -DGRIDQUILL_BUILD_TESTS=OFF -DGRIDQUILL_BUILD_EXAMPLES=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" >/dev/null
  fi
  cmake --build "$native" -j "$(nproc)" --target gridquill gridquill_hl gridquill-check
  tests/bindings/csharp/package/package_test.sh "$native" "$native/nuget-package" \
    "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$native/CMakeCache.txt")" "$build"
else
  echo "windows: nuget or Mono missing; the NuGet package with the DLLs is not tested"
fi
echo "windows: ${SECONDS} s"
