#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Configuring next to an MPI whose C wrapper is installed without its
# headers (Debian's openmpi-bin without libopenmpi-dev) succeeds, and says
# that the MPI example is skipped.
#   mpi_without_headers.sh <gridquill source> <work dir> <cmake> <c compiler> <c++ compiler>
set -euo pipefail
source=$1 work=$2 cmake=$3 cc=$4 cxx=$5
fail() { echo "mpi without headers: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/bin"
cd "$work"

# The wrapper answers as Open MPI's does and compiles with an include
# directory that is not there.
cat >bin/mpicc <<WRAPPER
#!/bin/sh
for arg in "\$@"; do
  case \$arg in
    -showme:compile|--showme:compile|-showme:incdirs|--showme:incdirs)
      echo "-I$work/missing/include"; exit 0 ;;
    -showme:link|--showme:link) echo "-L$work/missing/lib -lmpi"; exit 0 ;;
  esac
done
exec "$cc" -I"$work/missing/include" "\$@"
WRAPPER
chmod +x bin/mpicc

PATH="$work/bin:$PATH" "$cmake" -S "$source" -B build -DGRIDQUILL_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >configure.log 2>&1 ||
  { cat configure.log; fail "configure failed"; }
grep -q 'cannot include mpi.h (Debian: libopenmpi-dev): the MPI companion, the MPI example and their tests are skipped' \
  configure.log || { cat configure.log; fail "no message that the MPI example is skipped"; }
# Every generator lists the targets there.
targets=build/CMakeFiles/TargetDirectories.txt
[[ -f $targets ]] || fail "no $targets"
! grep -q 'gridquill-mpi-slabs' "$targets" || fail "the MPI example is still built"
echo "mpi without headers: configured, MPI example skipped"
