#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# An optional part whose tool is there but does not work, or whose library
# is missing, is left out at configure time with one line that says what is
# missing, and the build of that part's folder goes through. Each case
# configures this tree with its tests on and one thing made unavailable: a
# stand-in tool that fails as the half-installed one does, or a package
# CMake is told not to find.
#   optional_parts.sh <case> <gridquill source> <work dir> <cmake> <ctest>
#                     <c compiler> <c++ compiler>
# Cases: csharp-assemblies (mcs without System.Xml.Linq.dll), csharp-runtime
# (mono that cannot run a program), nuget (nuget without its assemblies),
# check-expat, check-zlib (gridquill-check's libraries), fortran (an FC that
# cannot build a program).
set -euo pipefail
case=$1 source=$2 work=$3 cmake=$4 ctest=$5 cc=$6 cxx=$7
fail() { echo "optional part ($case): $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/bin"
cd "$work"

# A stand-in for a tool: says what the broken one says and fails; with a
# word to refuse, it fails only when an argument holds that word and runs
# the real tool otherwise.
stand_in() {  # name, real tool or "", refused argument or "", complaint
  local name=$1 real=$2 refused=$3 complaint=$4
  {
    echo '#!/bin/sh'
    if [ -n "$refused" ]; then
      echo "for argument; do case \$argument in *$refused*)"
      echo "  echo \"$complaint\"; exit 1;; esac; done"
      echo "exec $real \"\$@\""
    else
      echo "echo \"$complaint\" >&2"
      echo 'exit 1'
    fi
  } >"bin/$name"
  chmod +x "bin/$name"
}

args=() fc=${FC:-} dir="" build_target="" absent_target="" absent_test="" present_test=""
case $case in
  csharp-assemblies)
    real=$(command -v mcs) || { echo "skipped: no mcs"; exit 77; }
    stand_in mcs "$real" System.Xml.Linq \
      "error CS0006: Metadata file 'System.Xml.Linq.dll' could not be found"
    args=(-DGRIDQUILL_MCS="$work/bin/mcs")
    line="Mono cannot build and run a program with System.Core.dll and System.Xml.Linq.dll \(mcs failed \(1\): error CS0006: Metadata file 'System.Xml.Linq.dll' could not be found; Debian: .*libmono-system-xml-linq4.0-cil\); the C# binding's tests are skipped"
    dir=tests/bindings/csharp absent_target=gridquill-csharp absent_test=csharp-binding topic='C#' ;;
  csharp-runtime)
    command -v mcs >/dev/null || { echo "skipped: no mcs"; exit 77; }
    stand_in mono "" "" "The assembly mscorlib.dll was not found or could not be loaded."
    args=(-DGRIDQUILL_MONO="$work/bin/mono")
    line="Mono cannot build and run a program with .*\(mono failed \(1\): The assembly mscorlib.dll was not found"
    dir=tests/bindings/csharp absent_target=gridquill-csharp absent_test=csharp-binding topic='C#' ;;
  nuget)
    { command -v mcs && command -v mono && command -v unzip && command -v readelf; } >/dev/null ||
      { echo "skipped: no mcs, mono, unzip or readelf"; exit 77; }
    stand_in nuget "" "" "Could not load file or assembly 'System.Xml, Version=4.0.0.0'"
    args=(-DGRIDQUILL_NUGET="$work/bin/nuget")
    line="nuget cannot run \(nuget failed \(1\): Could not load file or assembly 'System.Xml, Version=4.0.0.0'; Debian: nuget\); the NuGet package's test is skipped"
    dir=tests/bindings/csharp build_target=gridquill-csharp absent_test=csharp-nuget-package
    present_test=csharp-binding topic=nuget ;;
  check-expat | check-zlib)
    package=EXPAT name="expat (Debian: libexpat1-dev)"
    [[ $case == check-zlib ]] && package=ZLIB name="zlib (Debian: zlib1g-dev)"
    args=(-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON)
    line="gridquill: no ${name//(/\\(}"
    line="${line//)/\\)}, so gridquill-check, gridquill-paraview and their tests are not built"
    dir=tools absent_target=gridquill-check topic=gridquill-check ;;
  fortran)
    stand_in gfortran "" "" "gfortran: fatal error: cannot execute 'f951': No such file or directory"
    fc=$work/bin/gfortran
    line="gridquill: the Fortran compiler $fc cannot build a program, so no Fortran module, example or test is built"
    dir=examples/fortran absent_target=gridquill_fortran topic=fortran ;;
  *) fail "unknown case" ;;
esac

FC=$fc "$cmake" -S "$source" -B build -DGRIDQUILL_BUILD_TESTS=ON -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug "${args[@]}" >configure.log 2>&1 ||
  { cat configure.log; fail "configure failed: a missing optional part must not fail it"; }
grep -q 'GoogleTest not found' configure.log && fail "GoogleTest is missing: the tests' parts cannot be probed"
said=$(grep -cE -- "$line" configure.log || true)
[[ $said -eq 1 ]] ||
  { cat configure.log; fail "configure said $said times, not once, what is missing: /$line/"; }
# And nothing more of that part: one line, not one per folder it leaves.
about=$(grep -ciE -- "^-- (gridquill:|no ).*${topic:?}" configure.log || true)
[[ $about -eq 1 ]] ||
  fail "configure has $about lines about $topic, not one:"$'\n'"$(grep -iE -- "^-- (gridquill:|no ).*$topic" configure.log)"

targets=$("$cmake" --build build --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
if [[ -n $absent_target ]] && grep -qx -- "$absent_target" <<<"$targets"; then
  fail "the target $absent_target is still built"
fi
tests=$("$ctest" --test-dir build -N | sed -n 's/^ *Test *#[0-9]*: //p')
[[ -z $absent_test ]] || ! grep -qx -- "$absent_test" <<<"$tests" || fail "the test $absent_test is still there"
[[ -z $present_test ]] || grep -qx -- "$present_test" <<<"$tests" ||
  fail "the test $present_test is gone too: only the part whose tool is missing is left out"

# The part's folder builds (with its dependencies), or the one target of
# it that the missing tool is for; a Makefile tree only.
if [[ -f build/$dir/Makefile ]]; then
  make -C "build/$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-1}" $build_target >build.log 2>&1 ||
    { tail -30 build.log; fail "the build of $dir failed"; }
fi
echo "optional part ($case): left out, saying so in one line, and $dir builds"
