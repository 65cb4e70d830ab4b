#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The README's three install lines, which docs/install.md repeats, as a user
# runs them where GoogleTest is installed: they build the library, its faces
# and tools and install them, and no test program (the suite is for those who
# ask for it). Asked for without GoogleTest, the tests are off with a message.
#   readme_install.sh <gridquill source> <work dir> <cmake> <c compiler> <c++ compiler>
#                     <c flags> <c++ flags>
set -euo pipefail
source=$1 work=$2 cmake=$3 cc=$4 cxx=$5 cflags=$6 cxxflags=$7
fail() { echo "readme install: $*" >&2; exit 1; }

# The block of each page marked for this script holds the three lines run below.
expected='cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
cmake --install build --prefix /usr/local'
for page in README.md docs/install.md; do
  shown=$(awk '/<!-- test: .*readme_install\.sh/ { getline; block = 1; next }
               block && /^```/ { exit } block' "$source/$page")
  shown=$(sed 's/ *#.*$//' <<<"$shown")   # a comment of the page is no command
  [[ $shown == "$expected" ]] ||
    fail "$page's install block is not what this script runs:"$'\n'"$shown"
done
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The page's -j "$(nproc)" is the processors this test reserved
# (CMAKE_BUILD_PARALLEL_LEVEL), as nproc counts those a user's shell may use.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
compilers=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$cflags"
           -DCMAKE_CXX_FLAGS="$cxxflags")
"$cmake" -S "$source" -B build -DCMAKE_BUILD_TYPE=Release -DGRIDQUILL_BUILD_EXAMPLES=OFF \
  "${compilers[@]}" >configure.log 2>&1 || { cat configure.log; fail "configure failed"; }
"$cmake" --build build -j "$jobs" >build.log 2>&1 || { cat build.log; fail "build failed"; }
built_tests=$(find build -type f -perm -u+x \( -name '*_test' -o -name '*-test' \) -print)
[[ -z $built_tests && ! -d build/tests ]] ||
  fail "the install recipe built the test suite:"$'\n'"$(head -3 <<<"$built_tests")"
"$cmake" --install build --prefix "$work/prefix" >install.log 2>&1 ||
  { cat install.log; fail "install failed"; }
[[ -f prefix/include/gridquill.h && -f prefix/include/gridquill.hpp ]] ||
  fail "no include/gridquill.h and gridquill.hpp installed"
for library in libgridquill.so.0 libgridquill_hl.so.0; do
  [[ -n $(find prefix -name "$library") ]] || fail "no $library installed"
done

# A developer who asks for the tests where GoogleTest is missing is told so.
"$cmake" -S "$source" -B asked -DGRIDQUILL_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DGRIDQUILL_BUILD_EXAMPLES=OFF "${compilers[@]}" >asked.log 2>&1 ||
  { cat asked.log; fail "configure failed without GoogleTest"; }
grep -q 'GoogleTest not found, so the tests are off' asked.log ||
  { cat asked.log; fail "no message that the tests are off"; }
echo "readme install: built and installed without the test suite"
