#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Configures, builds and runs one parent project (parent/) that takes in
# gridquill, and checks that gridquill left the parent as it was.
#   guest.sh subdirectory|fetchcontent|c-only|cxx-only|strict <gridquill source> <work dir>
#            <cmake> <ctest> <c compiler> <c++ compiler> <c flags> <c++ flags>
set -euo pipefail
variant=$1 source=$2 work=$3 cmake=$4 ctest=$5 cc=$6 cxx=$7 cflags=$8 cxxflags=$9
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "guest ($variant): $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# What each parent asks for; the checks below hold it to exactly that.
build_type="" shared="" languages="C;CXX" way=subdirectory
args=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_STANDARD=20)
case $variant in
  subdirectory) ;;
  fetchcontent) way=fetchcontent build_type=Debug shared=ON ;;
  c-only) languages=C args=() ;;
  cxx-only) languages=CXX ;;
  # A host whose -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow
  # -Werror, set for its whole tree, compile gridquill's sources too, the
  # MPI companion's included; optimised, where GCC finds more.
  strict) way=fetchcontent build_type=Release args+=(-DPARENT_STRICT=ON) ;;
  *) fail "unknown variant" ;;
esac
[[ -n $build_type ]] && args+=(-DCMAKE_BUILD_TYPE="$build_type")
[[ -n $shared ]] && args+=(-DBUILD_SHARED_LIBS="$shared")

"$cmake" -S "$here/parent" -B build -DPARENT_WAY=$way -DPARENT_LANGUAGES="$languages" \
  -DGRIDQUILL_SOURCE="$source" -DCONSUMER_SOURCE="$source/tests/install/consumer/consumer.c" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
  "${args[@]}" >configure.log 2>&1 || { cat configure.log; fail "configure failed"; }

cache() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
[[ $(cache CMAKE_BUILD_TYPE) == "$build_type" ]] ||
  fail "CMAKE_BUILD_TYPE is '$(cache CMAKE_BUILD_TYPE)' in the parent's cache, not '$build_type'"
[[ $(cache CMAKE_C_FLAGS) == "$cflags" ]] || fail "CMAKE_C_FLAGS became '$(cache CMAKE_C_FLAGS)'"
[[ $(cache BUILD_SHARED_LIBS) == "$shared" ]] ||
  fail "BUILD_SHARED_LIBS is '$(cache BUILD_SHARED_LIBS)' in the parent's cache"
asked='|MPI_[A-Za-z_]*'
[[ $variant == strict ]] && asked=''   # it asks for the MPI companion
found=$(grep -E "^(CMAKE_Fortran_COMPILER|GTest_DIR|EXPAT_[A-Za-z_]*|ZLIB_[A-Za-z_]*$asked)[:=]" \
  build/CMakeCache.txt || true)
[[ -z $found ]] || fail "the parent's cache got entries of gridquill's tests and examples: $found"
if [[ $variant == cxx-only ]] && compgen -G 'build/CMakeFiles/*/CMakeCCompiler.cmake' >/dev/null; then
  fail "gridquill enabled C in a C++-only parent"
fi
want_standard=20
[[ $variant == c-only ]] && want_standard=""
[[ $(cache CMAKE_CXX_STANDARD) == "$want_standard" ]] ||
  fail "CMAKE_CXX_STANDARD is '$(cache CMAKE_CXX_STANDARD)', not '$want_standard'"

"$cmake" --build build >build.log 2>&1 || { cat build.log; fail "build failed"; }
if [[ $variant == strict && $(cache MPI_C_FOUND) == TRUE ]]; then
  grep -q 'run_writer\.cpp' build.log || fail "the MPI companion was not built under the host's flags"
fi
# The parent's code is compiled without gridquill's warning options.
if grep -E 'flags_check\.c.*warning|Wunused-variable' build.log >/dev/null; then
  fail "the parent's code was compiled with gridquill's warnings: $(grep -m1 warning build.log)"
fi
built=$(find build \( -name '*gridquill_internal*' -o -name '*_test' -o -name 'gridquill-demo' \
  -o -name 'gridquill-*example*' -o -name 'gridquill-check' \) -print)
[[ -z $built ]] || fail "the parent's build made gridquill's own programs: $built"

# The parent's tests are its own: one test, which writes a file.
"$ctest" --test-dir build -N >tests.txt
[[ $(grep -c 'Test *#' tests.txt) -eq 1 ]] && grep -q 'parent_writes' tests.txt ||
  { cat tests.txt; fail "the parent's test list is not its own"; }
"$ctest" --test-dir build --output-on-failure >run.log 2>&1 || { cat run.log; fail "parent_writes failed"; }
head -c 32 build/parent.vtu | grep -q '^<VTKFile type="UnstructuredGrid"' ||
  fail "the parent's program did not write parent.vtu"

# gridquill's headers reach the parent's code as system headers.
flags=build/CMakeFiles/parent_program.dir/flags.make
grep -Eq "^C(XX)?_INCLUDES = .*-isystem $source/include" "$flags" ||
  fail "gridquill's include directory is no system one for the parent: $(grep INCLUDES "$flags")"

# How the library came in: shared from the build tree, or held by the program.
loaded=$(ldd build/parent_program | awk '/libgridquill/ {print $3}')
if [[ $shared == ON ]]; then
  [[ $loaded == "$work"/build/* ]] || fail "the program loads '$loaded', not the parent's build"
else
  [[ -z $loaded ]] || fail "a static build loads $loaded"
fi

# And gridquill installs nothing through the parent's install.
"$cmake" --install build --prefix "$work/stage" >install.log 2>&1 ||
  { cat install.log; fail "the parent's install failed"; }
[[ -z $(find "$work/stage" -type f 2>/dev/null) ]] ||
  fail "the parent's install put gridquill's files in: $(find "$work/stage" -type f)"
echo "guest ($variant): the parent's build type, flags, cache, tests and install are its own"
