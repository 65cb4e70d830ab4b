#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The README's three install lines on a machine without GoogleTest: the
# README shows them as this script runs them; configure (which must say that
# the tests are off), build and install work, and the prefix gets the
# library and its header.
#   readme_install.sh <gridquill source> <work dir> <cmake> <c compiler> <c++ compiler>
#                     <c flags> <c++ flags>
set -euo pipefail
source=$1 work=$2 cmake=$3 cc=$4 cxx=$5 cflags=$6 cxxflags=$7
fail() { echo "readme install: $*" >&2; exit 1; }

# The README's block marked for this script holds the three lines run below.
shown=$(awk '/<!-- test: .*readme_install\.sh/ { getline; block = 1; next }
             block && /^```/ { exit } block' "$source/README.md")
expected='cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j
cmake --install build --prefix /usr/local'
[[ $shown == "$expected" ]] ||
  fail "README.md's install block is not what this script runs:"$'\n'"$shown"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$cmake" -S "$source" -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DGRIDQUILL_BUILD_EXAMPLES=OFF -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" >configure.log 2>&1 ||
  { cat configure.log; fail "configure failed without GoogleTest"; }
grep -q 'GoogleTest not found, so the tests are off' configure.log ||
  { cat configure.log; fail "no message that the tests are off"; }
"$cmake" --build build >build.log 2>&1 || { cat build.log; fail "build failed"; }
"$cmake" --install build --prefix "$work/prefix" >install.log 2>&1 ||
  { cat install.log; fail "install failed"; }
[[ -f prefix/include/gridquill.h ]] || fail "no include/gridquill.h installed"
[[ -n $(find prefix -name 'libgridquill.so.0') ]] || fail "no libgridquill.so.0 installed"
echo "readme install: configured, built and installed without GoogleTest"
