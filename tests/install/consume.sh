#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds and runs the consumer against an installed gridquill.
#   consume.sh cmake|pkg-config|cmake-version|cmake-check|make C|CXX|HPP|Fortran <prefix> <work dir>
#              <cmake> <c compiler> <c++ compiler> <c flags> <c++ flags>
#              [<fortran compiler> <fortran flags>]
# cmake:         find_package(gridquill 0.2 CONFIG), target gridquill::gridquill
#                (Fortran: COMPONENTS fortran, target gridquill::fortran;
#                HPP: the C++ interface gridquill.hpp, target gridquill::cxx)
# make:          Fortran only: consumer/Makefile, the compiled module by hand
# pkg-config:    pkg-config --cflags --libs gridquill (with --static for a
#                static installation), compiled by hand
# cmake-version: find_package(gridquill 1.0 CONFIG) must fail: another major
# cmake-check:   C only: the consumer's own tests write a file and check it
#                with gridquill_add_check_test() (COMPONENTS check)
set -euo pipefail
mode=$1 language=$2 prefix=$3 work=$4 cmake=$5 cc=$6 cxx=$7 cflags=$8 cxxflags=$9
fc=${10:-} fflags=${11:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "consume: $*" >&2; exit 1; }

# A static installation: the program holds the library and loads none.
static=
[[ -n $(find "$prefix" -name libgridquill.a -print -quit) ]] && static=1

# The program must use the installed library, not the one in the build tree.
check_links_to_prefix() {
  local found
  found=$(LD_LIBRARY_PATH=${1:-} ldd "$2" | awk '/libgridquill/ {print $3}')
  if [[ -n $static ]]; then
    [[ -z $found ]] || fail "$2 loads $found, but only the static library is installed"
    # grep reads to the end: with pipefail, an early exit would fail nm on SIGPIPE.
    nm "$2" | grep ' T writeVtuFile$' >/dev/null || fail "$2 does not hold the library's functions"
    return
  fi
  [[ $found == "$prefix"/* ]] || fail "$2 loads libgridquill from '$found', not from $prefix"
}

case $mode in
  cmake | cmake-version)
    version=0.2
    [[ $mode == cmake-version ]] && version=1.0
    set +e
    "$cmake" -S "$here/consumer" -B build -DCMAKE_PREFIX_PATH="$prefix" \
      -DCONSUMER_LANGUAGE="$language" -DCONSUMER_GRIDQUILL_VERSION=$version \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
      ${fc:+-DCMAKE_Fortran_COMPILER="$fc"} -DCMAKE_Fortran_FLAGS="$fflags" >configure.log 2>&1
    configured=$?
    set -e
    if [[ $mode == cmake-version ]]; then
      [[ $configured -ne 0 ]] || fail "find_package(gridquill 1.0) accepted version 0.x"
      grep -q 'version: 0\.' configure.log ||
        { cat configure.log; fail "the refusal does not name the installed version"; }
      echo "find_package(gridquill 1.0) refused the installed 0.x, as it should"
      exit 0
    fi
    [[ $configured -eq 0 ]] || { cat configure.log; fail "configure failed"; }
    "$cmake" --build build >build.log 2>&1 || { cat build.log; fail "build failed"; }
    program=build/consumer
    check_links_to_prefix "" "$program"
    "$program" "$work/out.vtu"
    ;;
  cmake-check)
    "$cmake" -S "$here/consumer" -B build -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_LANGUAGE=C \
      -DCONSUMER_CHECK=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" >configure.log 2>&1 ||
      { cat configure.log; fail "configure failed"; }
    "$cmake" --build build >build.log 2>&1 || { cat build.log; fail "build failed"; }
    ctest=$(dirname "$cmake")/ctest
    "$ctest" --test-dir build --output-on-failure >ctest.log 2>&1 || { cat ctest.log; fail "ctest failed"; }
    grep -q 'consumer_output_reads .*Passed' ctest.log || { cat ctest.log; fail "the check test did not run"; }
    grep -q "$prefix/bin/gridquill-check" build/CTestTestfile.cmake ||
      fail "the check test does not run the installed gridquill-check"
    ;;
  pkg-config)
    export PKG_CONFIG_PATH
    PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name gridquill.pc -print -quit)")
    module=gridquill
    [[ $language == HL ]] && module=gridquill-hl
    version=$(pkg-config --modversion $module)
    [[ $version == 0.* ]] || fail "pkg-config reports version '$version'"
    read -r -a flags <<<"$(pkg-config ${static:+--static} --cflags --libs $module)"
    if [[ $language == C || $language == HL ]]; then
      source=consumer.c
      [[ $language == HL ]] && source=consumer_hl.c
      read -r -a extra <<<"$cflags"
      "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "${extra[@]}" "$here/consumer/$source" \
        "${flags[@]}" -o consumer
    else
      source=consumer.cpp
      [[ $language == HPP ]] && source=consumer_hpp.cpp
      read -r -a extra <<<"$cxxflags"
      "$cxx" -std=c++17 -Wall -Wextra -pedantic -Werror "${extra[@]}" \
        "$here/consumer/$source" "${flags[@]}" -o consumer
    fi
    libdir=$(pkg-config --variable=libdir $module)
    check_links_to_prefix "$libdir" ./consumer
    LD_LIBRARY_PATH=$libdir ./consumer "$work/out.vtu"
    ;;
  make)
    [[ $language == Fortran ]] || fail "the Makefile consumer is a Fortran program"
    libdir=$(cd "$prefix" && dirname "$(find . -name 'libgridquill_fortran.a' -print -quit)")
    [[ $libdir != . ]] || fail "no libgridquill_fortran.a under $prefix"
    moddir=$(cd "$prefix" && dirname "$(find . -name gridquill.mod -print -quit)")
    [[ $moddir != . ]] || fail "no compiled module gridquill.mod under $prefix"
    libs=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config ${static:+--static} --libs gridquill-hl)
    make -s -f "$here/consumer/Makefile" FC="$fc" FFLAGS="-Wall -Werror $fflags" \
      LIBDIR="$prefix/$libdir" MODDIR="$prefix/$moddir" SOURCE="$here/consumer/consumer.f90" \
      GRIDQUILL_LIBS="$libs" >build.log 2>&1 || { cat build.log; fail "make failed"; }
    libdir=$prefix/$libdir
    check_links_to_prefix "$libdir" ./consumer
    LD_LIBRARY_PATH=$libdir ./consumer "$work/out.vtu"
    ;;
  *) fail "unknown mode $mode" ;;
esac
