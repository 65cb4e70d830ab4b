#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds and runs the consumer against an installed gridquill.
#   consume.sh <mode> C|CXX|HPP|HL|MPI|MPIHPP|Fortran|FortranMPI <prefix> <work dir>
#              <cmake> <c compiler> <c++ compiler> <c flags> <c++ flags>
#              [<fortran compiler> <fortran flags>]
# cmake:         find_package(gridquill 0.2 CONFIG), target gridquill::gridquill
#                (Fortran: COMPONENTS fortran, target gridquill::fortran;
#                HPP: the C++ interface gridquill.hpp, target gridquill::cxx;
#                MPI: COMPONENTS mpi in a C project, on 2 ranks; MPIHPP: the
#                same through gridquill_mpi.hpp in a project of C++ only)
# make:          Fortran only: consumer/Makefile, the compiled modules by hand
#                through gridquill-fortran.pc
# make-kinds:    Fortran only: consumer/Makefile.kinds, a program of 8-byte
#                default kinds over the installed sources compiled with its
#                flags by share/gridquill/gridquill-fortran.mk
# cmake-kinds:   Fortran only: the same through gridquill_add_fortran_modules()
# cmake-mismatch: Fortran only: COMPONENTS fortran must fail, saying what to
#                do, for another compiler or version (an edited copy of the
#                package) and for flags that change default kinds
# pkg-config:    pkg-config --cflags --libs gridquill (HPP: gridquill-hl, the
#                module that gridquill.hpp needs; with --static for a static
#                installation), compiled by hand
# cmake-version: find_package(gridquill 1.0 CONFIG) must fail: another major
# cmake-check:   C only: the consumer's own tests write a file and check it
#                with gridquill_add_check_test() (COMPONENTS check)
# FortranMPI (the module gridquill_mpi, on 2 ranks) takes cmake (COMPONENTS
#                fortran mpi, target gridquill::fortran_mpi), make
#                (gridquill-fortran-mpi.pc and mpifort), cmake-sources
#                (gridquill_add_fortran_modules(... MPI)) and make-sources
#                (the fragment with GRIDQUILL_FORTRAN_MPI = yes): the ways
#                docs/install.md and docs/mpi.md show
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

# The program must use the installed libraries, not those in the build tree
# (a C++ program of gridquill.hpp loads libgridquill_hl too).
check_links_to_prefix() {
  local found library
  found=$(LD_LIBRARY_PATH=${1:-} ldd "$2" | awk '/libgridquill/ {print $3}')
  if [[ -n $static ]]; then
    [[ -z $found ]] || fail "$2 loads $found, but only the static library is installed"
    # grep reads to the end: with pipefail, an early exit would fail nm on SIGPIPE.
    nm "$2" | grep ' T writeVtuFile$' >/dev/null || fail "$2 does not hold the library's functions"
    return
  fi
  [[ -n $found ]] || fail "$2 loads no libgridquill"
  while read -r library; do
    [[ $library == "$prefix"/* ]] || fail "$2 loads a library from '$library', not from $prefix"
  done <<<"$found"
  if [[ $language == HPP || $language == HL ]]; then
    grep -q 'libgridquill_hl' <<<"$found" || fail "$2 does not load libgridquill_hl"
  fi
}

# What the kinds consumer writes with stem $1: the triangle numbered from 1
# as text, in the kinds of 8-byte defaults (Float64 points, Int64 cells) and
# from 0, once by gq_write_vtu and once as the step of a series; and the
# series' collection.
check_kinds_output() {
  local vtu pvd
  vtu=$(printf '%b\n' \
    '<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian" header_type="UInt64">' \
    '\t<UnstructuredGrid>' \
    '\t\t<Piece NumberOfPoints="3" NumberOfCells="1">' \
    '\t\t\t<Points>' \
    '\t\t\t\t<DataArray Name="points" type="Float64" format="Ascii" NumberOfComponents="3">0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000</DataArray>' \
    '\t\t\t</Points>' \
    '\t\t\t<Cells>' \
    '\t\t\t\t<DataArray Name="connectivity" type="Int64" format="Ascii" NumberOfComponents="1">0 1 2</DataArray>' \
    '\t\t\t\t<DataArray Name="offsets" type="Int64" format="Ascii" NumberOfComponents="1">3</DataArray>' \
    '\t\t\t\t<DataArray Name="types" type="UInt8" format="Ascii" NumberOfComponents="1">5</DataArray>' \
    '\t\t\t</Cells>' \
    '\t\t\t<PointData/>' \
    '\t\t\t<CellData/>' \
    '\t\t</Piece>' \
    '\t</UnstructuredGrid>' \
    '</VTKFile>')
  pvd=$(printf '%b\n' \
    '<VTKFile type="Collection" version="1.0" byte_order="LittleEndian" header_type="UInt64">' \
    '\t<Collection>' \
    '\t\t<DataSet timestep="0.500000" part="0" file="kinds-0000-0.vtu"/>' \
    '\t</Collection>' \
    '</VTKFile>')
  # The files end in an empty line, which $(...) drops.
  cmp <(printf '%s\n\n' "$vtu") "$1.vtu" || fail "$1.vtu differs from the expected bytes"
  cmp <(printf '%s\n\n' "$vtu") "$1-0000-0.vtu" || fail "$1-0000-0.vtu differs from the expected bytes"
  cmp <(printf '%s\n\n' "$pvd") "$1.pvd" || fail "$1.pvd differs from the expected bytes"
}

# gridquill-fortran.pc from the prefix: libdir, and fmoddir where the
# compiled modules lie.
use_fortran_pc() {
  export PKG_CONFIG_PATH
  PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name gridquill-fortran.pc -print -quit)")
  [[ $PKG_CONFIG_PATH != . ]] || fail "no gridquill-fortran.pc under $prefix"
  local fmoddir
  fmoddir=$(pkg-config --variable=fmoddir gridquill-fortran)
  [[ -f $fmoddir/gridquill_f08.mod ]] || fail "fmoddir '$fmoddir' holds no gridquill_f08.mod"
  libdir=$(pkg-config --variable=libdir gridquill-fortran)
  [[ -f $libdir/libgridquill_fortran.a ]] || fail "libdir '$libdir' holds no libgridquill_fortran.a"
}

# One triangle at height $1 as the Fortran MPI consumer writes it.
fortran_mpi_piece() {
  printf '%b\n' \
    '\t\t<Piece NumberOfPoints="3" NumberOfCells="1">' \
    '\t\t\t<Points>' \
    "\t\t\t\t<DataArray Name=\"points\" type=\"Float64\" format=\"Ascii\" NumberOfComponents=\"3\">0.000000 0.000000 $1 1.000000 0.000000 $1 0.000000 1.000000 $1</DataArray>" \
    '\t\t\t</Points>' \
    '\t\t\t<Cells>' \
    '\t\t\t\t<DataArray Name="connectivity" type="Int32" format="Ascii" NumberOfComponents="1">0 1 2</DataArray>' \
    '\t\t\t\t<DataArray Name="offsets" type="Int32" format="Ascii" NumberOfComponents="1">3</DataArray>' \
    '\t\t\t\t<DataArray Name="types" type="UInt8" format="Ascii" NumberOfComponents="1">5</DataArray>' \
    '\t\t\t</Cells>' \
    '\t\t\t<PointData/>' \
    '\t\t\t<CellData/>' \
    '\t\t</Piece>'
}

# The program on two ranks; it must write, from the two triangles at z = 0
# and z = 1, exactly these bytes.
run_fortran_mpi() {
  local vtu
  LSAN_OPTIONS=suppressions=$here/../../examples/mpi/lsan-openmpi.supp:fast_unwind_on_malloc=0 \
    LD_LIBRARY_PATH=${2:-} bash "$here/../../examples/mpi/run.sh" 2 "$1" "$work/fortran_mpi.vtu" ||
    fail "$1 failed on 2 ranks"
  vtu=$(printf '%b\n' \
    '<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian" header_type="UInt64">' \
    '\t<UnstructuredGrid>'
    fortran_mpi_piece 0.000000
    fortran_mpi_piece 1.000000
    printf '%b\n' '\t</UnstructuredGrid>' '</VTKFile>')
  # The file ends in an empty line, which $(...) drops.
  cmp <(printf '%s\n\n' "$vtu") "$work/fortran_mpi.vtu" ||
    fail "$work/fortran_mpi.vtu differs from the expected bytes"
  echo "the Fortran MPI consumer wrote the expected file on 2 ranks"
}

if [[ $language == FortranMPI ]]; then
  case $mode in
    cmake | cmake-sources)
      sources=OFF
      if [[ $mode == cmake-sources ]]; then
        sources=ON
        # MPI without the component mpi is refused, saying what to ask for.
        if "$cmake" -S "$here/consumer" -B refused -DCMAKE_PREFIX_PATH="$prefix" \
          -DCONSUMER_LANGUAGE=FortranMPI -DCONSUMER_FORTRAN_SOURCES=ON \
          -DCONSUMER_FORTRAN_SOURCES_COMPONENTS="" -DCMAKE_C_COMPILER="$cc" \
          -DCMAKE_Fortran_COMPILER="$fc" >refused.log 2>&1; then
          fail "gridquill_add_fortran_modules(... MPI) went on without the component mpi"
        fi
        log=$(tr -s ' \n' ' ' <refused.log)
        want="no gridquill::mpi: find_package(gridquill ... COMPONENTS mpi) first"
        [[ $log == *"$want"* ]] || { cat refused.log; fail "the refusal without the component mpi lacks: $want"; }
      fi
      "$cmake" -S "$here/consumer" -B build -DCMAKE_PREFIX_PATH="$prefix" \
        -DCONSUMER_LANGUAGE=FortranMPI -DCONSUMER_FORTRAN_SOURCES=$sources \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
        -DCMAKE_Fortran_COMPILER="$fc" -DCMAKE_Fortran_FLAGS="$fflags" >configure.log 2>&1 ||
        { cat configure.log; fail "configure failed"; }
      "$cmake" --build build >build.log 2>&1 || { cat build.log; fail "build failed"; }
      if [[ $mode == cmake-sources ]]; then
        [[ -f build/consumer_gridquill-modules/gridquill_mpi.mod ]] ||
          fail "gridquill_add_fortran_modules(... MPI) compiled no gridquill_mpi.mod"
      fi
      check_links_to_prefix "" build/consumer
      run_fortran_mpi build/consumer
      ;;
    make)
      use_fortran_pc
      fmoddir=$(pkg-config --variable=fmoddir gridquill-fortran-mpi) ||
        fail "no gridquill-fortran-mpi.pc beside gridquill-fortran.pc"
      [[ -f $fmoddir/gridquill_mpi.mod ]] || fail "fmoddir '$fmoddir' holds no gridquill_mpi.mod"
      [[ -f $libdir/libgridquill_fortran_mpi.a ]] || fail "'$libdir' holds no libgridquill_fortran_mpi.a"
      make -s -f "$here/consumer/Makefile" FC=mpifort FFLAGS="-Wall -Werror $fflags" \
        GRIDQUILL_PC=gridquill-fortran-mpi PKG_CONFIG_FLAGS="${static:+--static}" \
        SOURCE="$here/consumer/consumer_fortran_mpi.f90" >build.log 2>&1 ||
        { cat build.log; fail "make failed"; }
      check_links_to_prefix "$libdir" ./consumer
      run_fortran_mpi ./consumer "$libdir"
      ;;
    make-sources)
      use_fortran_pc
      fragment=$prefix/share/gridquill/gridquill-fortran.mk
      [[ -f $fragment ]] || fail "share/gridquill/gridquill-fortran.mk is missing"
      # Refused before anything is compiled: a value other than yes, and
      # sources without the MPI module's (libgridquill-dev without
      # libgridquill-mpi-dev). case: make's arguments | what the refusal says
      mkdir -p no-mpi-sources
      cp "$prefix/include/gridquill/fortran/gridquill_f08.f90" no-mpi-sources/
      cases=(
        "GRIDQUILL_FORTRAN_MPI=on|GRIDQUILL_FORTRAN_MPI is 'on': set it to yes, or leave it empty"
        "GRIDQUILL_FORTRAN_SOURCEDIR=no-mpi-sources|no-mpi-sources/gridquill_mpi.f90 is missing: it comes with the MPI companion"
      )
      for entry in "${cases[@]}"; do
        IFS='|' read -r argument want <<<"$entry"
        if make -s -f "$here/consumer/Makefile.mpi" GRIDQUILL_MK="$fragment" "$argument" \
          >refused.log 2>&1; then
          fail "the fragment took $argument"
        fi
        grep -qF "$want" refused.log || { cat refused.log; fail "the refusal of $argument lacks: $want"; }
        [[ ! -e gridquill-fortran ]] || fail "the fragment compiled something with $argument"
      done
      make -s -f "$here/consumer/Makefile.mpi" GRIDQUILL_MK="$fragment" FC=mpifort \
        FFLAGS="-Wall -Werror $fflags" SOURCE="$here/consumer/consumer_fortran_mpi.f90" >build.log 2>&1 ||
        { cat build.log; fail "make failed"; }
      [[ -f gridquill-fortran/gridquill_mpi.mod ]] || fail "the fragment built no gridquill_mpi.mod"
      check_links_to_prefix "$libdir" ./consumer_fortran_mpi
      run_fortran_mpi ./consumer_fortran_mpi "$libdir"
      ;;
    *) fail "no FortranMPI consumer for mode $mode" ;;
  esac
  exit 0
fi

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
    if [[ $language == MPI || $language == MPIHPP ]]; then
      LSAN_OPTIONS=suppressions=$here/../../examples/mpi/lsan-openmpi.supp:fast_unwind_on_malloc=0 \
        bash "$here/../../examples/mpi/run.sh" 2 "$program" "$work/out.vtu"
    else
      "$program" "$work/out.vtu"
    fi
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
    if [[ $language == MPIHPP ]]; then
      # A C++ host's strict warnings over gridquill_mpi.hpp, built by hand:
      # with gridquill-mpi.pc and the C++ compiler, and with the MPI
      # wrapper and the include directory alone (the header keeps mpi.h C).
      read -r -a extra <<<"$cxxflags"
      read -r -a flags <<<"$(pkg-config --cflags --libs gridquill-mpi)"
      libdir=$(pkg-config --variable=libdir gridquill-mpi)
      strict=(-std=c++17 -Wall -Wextra -pedantic -Werror "${extra[@]}")
      "$cxx" "${strict[@]}" "$here/consumer/consumer_mpi_hpp.cpp" "${flags[@]}" -o consumer ||
        fail "gridquill-mpi.pc: the strict C++ build failed"
      OMPI_CXX=$cxx mpicxx "${strict[@]}" -I"$prefix/include" "$here/consumer/consumer_mpi_hpp.cpp" \
        -L"$libdir" -lgridquill_mpi -lgridquill_hl -lgridquill -o consumer_wrapped ||
        fail "mpicxx -I$prefix/include: the strict C++ build failed"
      for program in ./consumer ./consumer_wrapped; do
        check_links_to_prefix "$libdir" "$program"
        LSAN_OPTIONS=suppressions=$here/../../examples/mpi/lsan-openmpi.supp:fast_unwind_on_malloc=0 \
          LD_LIBRARY_PATH=$libdir bash "$here/../../examples/mpi/run.sh" 2 "$program" "$work/out.vtu" ||
          fail "$program failed on 2 ranks"
      done
      exit 0
    fi
    # gridquill.hpp needs the high-level library too.
    module=gridquill
    [[ $language == HL || $language == HPP ]] && module=gridquill-hl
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
    use_fortran_pc
    make -s -f "$here/consumer/Makefile" FC="$fc" FFLAGS="-Wall -Werror $fflags" \
      PKG_CONFIG_FLAGS="${static:+--static}" SOURCE="$here/consumer/consumer.f90" >build.log 2>&1 ||
      { cat build.log; fail "make failed"; }
    check_links_to_prefix "$libdir" ./consumer
    LD_LIBRARY_PATH=$libdir ./consumer "$work/out.vtu"
    ;;
  make-kinds)
    [[ $language == Fortran ]] || fail "the Makefile consumer is a Fortran program"
    use_fortran_pc
    fragment=$prefix/share/gridquill/gridquill-fortran.mk
    [[ -f $fragment ]] || fail "share/gridquill/gridquill-fortran.mk is missing"
    # The fragment's default link line, without pkg-config.
    make -s -f "$here/consumer/Makefile.kinds" GRIDQUILL_MK="$fragment" FC="$fc" \
      FFLAGS="-Wall -Werror $fflags" SOURCE="$here/consumer/consumer_kinds.f90" >build.log 2>&1 ||
      { cat build.log; fail "make failed"; }
    [[ -f gridquill-fortran/gridquill_f08.mod ]] || fail "the fragment built no gridquill_f08.mod"
    check_links_to_prefix "$libdir" ./consumer_kinds
    LD_LIBRARY_PATH=$libdir ./consumer_kinds "$work/kinds"
    check_kinds_output "$work/kinds"
    ;;
  cmake-kinds)
    [[ $language == Fortran ]] || fail "the kinds consumer is a Fortran program"
    "$cmake" -S "$here/consumer" -B build -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_LANGUAGE=Fortran \
      -DCONSUMER_FORTRAN_KINDS=ON -DCMAKE_Fortran_COMPILER="$fc" -DCMAKE_Fortran_FLAGS="$fflags" \
      >configure.log 2>&1 || { cat configure.log; fail "configure failed"; }
    "$cmake" --build build >build.log 2>&1 || { cat build.log; fail "build failed"; }
    check_links_to_prefix "" build/consumer
    build/consumer "$work/kinds"
    check_kinds_output "$work/kinds"
    ;;
  cmake-mismatch)
    # The component fortran refuses a compiler, or flags, the compiled
    # modules cannot serve: a copy of the package whose record names
    # another compiler or version, and the package as it is under flags
    # that change default kinds.
    record=$(cd "$prefix" && find . -name gridquill-fortran-compiler.cmake -print -quit)
    [[ -n $record ]] || fail "no gridquill-fortran-compiler.cmake under $prefix"
    grep -q 'set(gridquill_fortran_compiler_id "GNU")' "$prefix/$record" ||
      fail "$record does not record GNU: $(cat "$prefix/$record")"
    major=$("$fc" -dumpversion | cut -d. -f1)
    grep -q "set(gridquill_fortran_compiler_major \"$major\")" "$prefix/$record" ||
      fail "$record does not record major version $major: $(cat "$prefix/$record")"
    # case: edit of the record | Fortran flags | what the refusal must say
    cases=(
      "s/_major \"$major\"/_major \"99\"/|-O0|are for GNU 99, which alone can read them, and this project compiles with GNU $major"
      "s/_id \"GNU\"/_id \"Flang\"/|-O0|are for Flang $major, which alone can read them, and this project compiles with GNU $major"
      "s/^//|-fdefault-integer-8|have the default kinds, and CMAKE_Fortran_FLAGS holds -fdefault-integer-8"
      "s/^//|-O0 -freal-4-real-8|CMAKE_Fortran_FLAGS holds -freal-4-real-8"
    )
    for entry in "${cases[@]}"; do
      IFS='|' read -r edit flags want <<<"$entry"
      rm -rf copy build
      cp -a "$prefix" copy
      sed -i "$edit" "copy/$record"
      set +e
      "$cmake" -S "$here/consumer" -B build -DCMAKE_PREFIX_PATH="$work/copy" -DCONSUMER_LANGUAGE=Fortran \
        -DCMAKE_Fortran_COMPILER="$fc" -DCMAKE_Fortran_FLAGS="$flags" >configure.log 2>&1
      configured=$?
      set -e
      [[ $configured -ne 0 ]] || { cat configure.log; fail "COMPONENTS fortran found ($edit, $flags)"; }
      log=$(tr -s ' \n' ' ' <configure.log)
      for part in "$want" "gridquill_add_fortran_modules(<target> [FLAGS ...])"; do
        [[ $log == *"$part"* ]] || { cat configure.log; fail "the refusal ($edit, $flags) lacks: $part"; }
      done
    done
    echo "COMPONENTS fortran refused ${#cases[@]} compilers or flags the modules cannot serve"
    ;;
  *) fail "unknown mode $mode" ;;
esac
