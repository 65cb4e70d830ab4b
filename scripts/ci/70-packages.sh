#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The Debian packages: builds libgridquill0, libgridquill-hl0,
# libgridquill-dev and gridquill-tools (and the MPI companion's packages) with
# `cpack -G DEB`, checks what each holds (its licence among it), installs them with dpkg, builds the
# C, C++ (gridquill.hpp too) and Fortran consumers against the system paths (pkg-config, the
# CMake package, the compiled module, gridquill-fortran.pc, the installed
# Fortran sources compiled with a code's own flags) and runs them, and removes the
# packages again, on failure too (trap), so that the machine is left as it
# was. It refuses to start where gridquill's packages or any of their files
# are already installed, since it would remove them afterwards.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
scripts/install-deps.sh build packages

build=$root/build-ci-packages
work=$build/consumers
fail() { echo "70-packages: $*" >&2; exit 1; }

rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release \
  -DGRIDQUILL_BUILD_TESTS=OFF -DGRIDQUILL_BUILD_EXAMPLES=OFF -DGRIDQUILL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
runtime=$(ls "$build"/libgridquill0_*.deb)
dev=$(ls "$build"/libgridquill-dev_*.deb)
tools=$(ls "$build"/gridquill-tools_*.deb)
hl=$(ls "$build"/libgridquill-hl0_*.deb)
packages=(libgridquill0 libgridquill-hl0 libgridquill-dev gridquill-tools)
debs=("$runtime" "$hl" "$dev" "$tools")
# The MPI companion's packages, where the build found MPI.
mpi=$(ls "$build"/libgridquill-mpi0_*.deb 2>/dev/null || true)
mpi_dev=$(ls "$build"/libgridquill-mpi-dev_*.deb 2>/dev/null || true)
if [[ -n $mpi ]]; then
  packages+=(libgridquill-mpi0 libgridquill-mpi-dev)
  debs+=("$mpi" "$mpi_dev")
fi

# docs/install.md builds these packages and installs every one of them with
# apt-get, which refuses a set that leaves out a package another depends on;
# this step installs them the same way.
shown=$(awk '/<!-- test: .*70-packages\.sh/ { getline; block = 1; next }
             block && /^```/ { exit } block' docs/install.md | sed 's/ *# .*$//')
expected='cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
cmake --build build-deb -j "$(nproc)" && (cd build-deb && cpack -G DEB)
sudo apt-get install ./build-deb/*.deb'
[[ $shown == "$expected" ]] || fail "docs/install.md's Debian block is not what this step runs:"$'\n'"$shown"
built=$(ls "$build"/*.deb)
[[ $(wc -l <<<"$built") -eq ${#debs[@]} ]] ||
  fail "cpack made other packages than this step installs:"$'\n'"$built"

# What each package holds (paths without the leading ".").
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's/^\.//'; }
has() { grep -qE "$2" <<<"$1" || fail "$3 lacks $2"; }
lacks() { ! grep -qE "$2" <<<"$1" || fail "$3 holds $(grep -E "$2" <<<"$1" | head -1)"; }
in_runtime=$(contents "$runtime")
in_dev=$(contents "$dev")
in_tools=$(contents "$tools")
in_hl=$(contents "$hl")
in_mpi="" in_mpi_dev=""
if [[ -n $mpi ]]; then
  in_mpi=$(contents "$mpi")
  in_mpi_dev=$(contents "$mpi_dev")
  has "$in_mpi" '/libgridquill_mpi\.so\.0$' libgridquill-mpi0
  has "$in_mpi" '/share/doc/libgridquill-mpi0/LICENSE$' libgridquill-mpi0
  has "$in_mpi_dev" '/share/doc/libgridquill-mpi-dev/LICENSE$' libgridquill-mpi-dev
  lacks "$in_mpi" '/include/|\.pc$|/cmake/|/libgridquill_mpi\.so$|/libgridquill(_hl)?\.so|\.a$|/bin/' libgridquill-mpi0
  for want in '/include/gridquill_mpi\.h$' '/include/gridquill_mpi\.hpp$' '/libgridquill_mpi\.so$' \
    '/cmake/gridquill/gridquill-mpi-targets\.cmake$' '/pkgconfig/gridquill-mpi\.pc$'; do
    has "$in_mpi_dev" "$want" libgridquill-mpi-dev
  done
  # The Fortran MPI module goes with the MPI companion, not with libgridquill-dev.
  for want in '/include/gridquill/fortran/gridquill_mpi\.f90$' '/gridquill/fortran/[a-z]+-[0-9]+/gridquill_mpi\.mod$' \
    '/libgridquill_fortran_mpi\.a$' '/cmake/gridquill/gridquill-fortran-mpi-targets\.cmake$' \
    '/pkgconfig/gridquill-fortran-mpi\.pc$'; do
    has "$in_mpi_dev" "$want" libgridquill-mpi-dev
  done
  lacks "$in_dev" '_mpi|-mpi' libgridquill-dev
fi
has "$in_runtime" '/libgridquill\.so\.0$' libgridquill0
has "$in_runtime" '/libgridquill\.so\.[0-9]+\.[0-9]+\.[0-9]+$' libgridquill0
has "$in_runtime" '/share/doc/libgridquill0/LICENSE$' libgridquill0
lacks "$in_runtime" '/include/|\.pc$|/cmake/|/libgridquill\.so$|/libgridquill_hl|\.a$|/bin/' libgridquill0
! grep -qE 'expat|zlib' <<<"$(dpkg-deb -f "$runtime" Depends)" ||
  fail "libgridquill0 depends on '$(dpkg-deb -f "$runtime" Depends)'"
has "$in_hl" '/libgridquill_hl\.so\.0$' libgridquill-hl0
has "$in_hl" '/libgridquill_hl\.so\.[0-9]+\.[0-9]+\.[0-9]+$' libgridquill-hl0
has "$in_hl" '/share/doc/libgridquill-hl0/LICENSE$' libgridquill-hl0
lacks "$in_hl" '/include/|\.pc$|/cmake/|/libgridquill_hl\.so$|/libgridquill\.so|\.a$|/bin/' libgridquill-hl0
grep -q "libgridquill0 (>= $(dpkg-deb -f "$runtime" Version | cut -d- -f1))" <<<"$(dpkg-deb -f "$hl" Depends)" ||
  fail "libgridquill-hl0 depends on '$(dpkg-deb -f "$hl" Depends)'"
has "$in_tools" '/bin/gridquill-check$' gridquill-tools
has "$in_tools" '/bin/gridquill-paraview$' gridquill-tools
has "$in_tools" '/share/doc/gridquill-tools/LICENSE$' gridquill-tools
# The checker's imported target goes with the program it names: in the
# development package it would name a file that is not there without the
# tools (find_package would then fail), and the package's configuration
# takes it only where it is installed.
has "$in_tools" '/cmake/gridquill/gridquill-check-targets\.cmake$' gridquill-tools
lacks "$in_dev" 'gridquill-check-targets' libgridquill-dev
grep -q 'libexpat1' <<<"$(dpkg-deb -f "$tools" Depends)" ||
  fail "gridquill-tools depends on '$(dpkg-deb -f "$tools" Depends)', not on libexpat1"
for want in '/include/gridquill\.h$' '/include/gridquill_hl\.h$' '/include/gridquill\.hpp$' \
  '/libgridquill\.so$' '/libgridquill_hl\.so$' '/cmake/gridquill/gridquill-config\.cmake$' \
  '/pkgconfig/gridquill\.pc$' '/pkgconfig/gridquill-hl\.pc$' \
  '/include/gridquill/fortran/gridquill\.f90$' '/gridquill\.mod$' \
  '/pkgconfig/gridquill-fortran\.pc$' '/share/gridquill/gridquill-fortran\.mk$' \
  '/cmake/gridquill/gridquill-fortran-modules\.cmake$'; do
  has "$in_dev" "$want" libgridquill-dev
done
has "$in_dev" '/share/doc/libgridquill-dev/LICENSE$' libgridquill-dev
lacks "$in_dev" '/libgridquill(_hl)?\.so\.[0-9]' libgridquill-dev
[[ $(dpkg-deb -f "$dev" Depends) == "libgridquill0 (= $(dpkg-deb -f "$runtime" Version)), libgridquill-hl0 (= $(dpkg-deb -f "$hl" Version))" ]] ||
  fail "libgridquill-dev depends on '$(dpkg-deb -f "$dev" Depends)'"

# Leave alone a machine that has them already.
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    fail "$p is installed already; this step would remove it afterwards"
  fi
done
while read -r path; do
  [[ -n $path && ! -d $path && ( -e $path || -L $path ) ]] &&
    fail "$path exists already; installing the packages would overwrite it"
done <<<"$in_runtime"$'\n'"$in_hl"$'\n'"$in_dev"$'\n'"$in_tools"$'\n'"$in_mpi"$'\n'"$in_mpi_dev"

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
# dpkg, waiting while another apt or dpkg holds its lock.
dpkg_waiting() {
  local tries=0 output
  while ! output=$("${sudo[@]}" dpkg "$@" 2>&1); do
    grep -q 'lock' <<<"$output" && ((tries++ < 60)) || { echo "$output" >&2; return 1; }
    sleep 10
  done
  echo "$output"
}
remove() {
  local status=$?
  trap - EXIT
  # shellcheck disable=SC2046
  dpkg_waiting --purge $(printf '%s\n' "${packages[@]}" | tac) >/dev/null ||
    { echo "70-packages: could not remove gridquill's packages" >&2; status=1; }
  for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      echo "70-packages: $p is still installed" >&2
      status=1
    fi
  done
  exit "$status"
}
trap remove EXIT
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 \
  "${debs[@]}" >/dev/null
# gridquill-paraview finds its preload library from where it lies.
preload=$(LD_PRELOAD= /usr/bin/gridquill-paraview --program sh -c 'echo "$LD_PRELOAD"')
[[ -f $preload ]] || fail "gridquill-paraview preloads '$preload', which is no file"

# Consumers against the system paths: no prefix, no PKG_CONFIG_PATH, no
# LD_LIBRARY_PATH.
unset PKG_CONFIG_PATH LD_LIBRARY_PATH CMAKE_PREFIX_PATH
rm -rf "$work"
mkdir -p "$work"
cd "$work"
consumer=$root/tests/install/consumer
# The libraries a program loads must be the package's (a C++ program of
# gridquill.hpp loads libgridquill_hl beside libgridquill).
check_loads_package() {
  local loaded owner library
  loaded=$(ldd "$1" | awk '/libgridquill/ {print $3}')
  [[ -n $loaded ]] || fail "$1 loads no libgridquill"
  while read -r library; do
    owner=$(dpkg-query -S "$(realpath "$library")" 2>/dev/null | cut -d: -f1 || true)
    [[ $owner == libgridquill0 || $owner == libgridquill-hl0 || $owner == libgridquill-mpi0 ]] ||
      fail "$1 loads '$library', which is none of gridquill's runtime packages'"
  done <<<"$loaded"
  if [[ $1 == *hpp* ]]; then
    grep -q libgridquill_hl <<<"$loaded" || fail "$1 does not load libgridquill_hl"
  fi
}

flags=$(pkg-config --cflags --libs gridquill)
[[ $flags != *..* ]] || fail "pkg-config gives paths with '..': $flags"
cc -std=c99 -Wall -Wextra -pedantic -Werror "$consumer/consumer.c" $flags -o c-pkg-config
cc -std=c99 -Wall -Wextra -pedantic -Werror "$consumer/consumer.c" -lgridquill -o c-plain
c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$consumer/consumer_hpp.cpp" \
  $(pkg-config --cflags --libs gridquill-hl) -o hpp-pkg-config
for language in C CXX HPP Fortran; do
  cmake -S "$consumer" -B "cmake-$language" -DCONSUMER_LANGUAGE=$language >/dev/null
  cmake --build "cmake-$language" >/dev/null
  cp "cmake-$language/consumer" "cmake-$(tr '[:upper:]' '[:lower:]' <<<"$language")"
done
# The Makefile consumer takes its paths from gridquill-fortran.pc: fmoddir
# is where the package put the compiled modules, spelled as a path.
moddir=$(dirname "$(dpkg-query -L libgridquill-dev | grep '/gridquill\.mod$')")
fmoddir=$(pkg-config --variable=fmoddir gridquill-fortran)
[[ $fmoddir == "$moddir" ]] || fail "gridquill-fortran.pc gives fmoddir '$fmoddir', not $moddir"
flags=$(pkg-config --cflags --libs gridquill-fortran)
[[ $flags != *..* ]] || fail "pkg-config gives paths with '..': $flags"
make -s -f "$consumer/Makefile" FC=gfortran FFLAGS="-Wall -Werror" SOURCE="$consumer/consumer.f90"
mv consumer fortran-make
# A code of 8-byte default kinds compiles the installed sources with its
# flags: through the Makefile fragment and through the CMake function.
make -s -f "$consumer/Makefile.kinds" GRIDQUILL_MK=/usr/share/gridquill/gridquill-fortran.mk \
  FC=gfortran FFLAGS="-Wall -Werror" SOURCE="$consumer/consumer_kinds.f90" >/dev/null
mv consumer_kinds fortran-kinds-make
cmake -S "$consumer" -B cmake-kinds -DCONSUMER_LANGUAGE=Fortran -DCONSUMER_FORTRAN_KINDS=ON >/dev/null
cmake --build cmake-kinds >/dev/null
cp cmake-kinds/consumer fortran-kinds-cmake

for program in c-pkg-config c-plain hpp-pkg-config cmake-c cmake-cxx cmake-hpp cmake-fortran \
  fortran-make fortran-kinds-make fortran-kinds-cmake; do
  check_loads_package "./$program"
  "./$program" "$work/$program.vtu" >/dev/null || fail "$program failed"
done
if [[ -n $mpi ]]; then
  # The MPI consumer through the package's component, on two ranks.
  cmake -S "$consumer" -B cmake-mpi-build -DCONSUMER_LANGUAGE=MPI >/dev/null
  cmake --build cmake-mpi-build >/dev/null
  check_loads_package ./cmake-mpi-build/consumer
  bash "$root/examples/mpi/run.sh" 2 ./cmake-mpi-build/consumer "$work/cmake-mpi.vtu" >/dev/null ||
    fail "the MPI consumer failed"
  # The C++ face under a host's strict warnings: a project of C++ only with
  # the component mpi, and gridquill-mpi.pc with the C++ compiler, on two
  # ranks.
  cmake -S "$consumer" -B cmake-mpi-hpp-build -DCONSUMER_LANGUAGE=MPIHPP >/dev/null
  cmake --build cmake-mpi-hpp-build >/dev/null
  c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$consumer/consumer_mpi_hpp.cpp" \
    $(pkg-config --cflags --libs gridquill-mpi) -o mpi-hpp-pkg-config
  for program in cmake-mpi-hpp-build/consumer mpi-hpp-pkg-config; do
    check_loads_package "./$program"
    bash "$root/examples/mpi/run.sh" 2 "./$program" "$work/${program//\//-}.vtu" >/dev/null ||
      fail "the C++ MPI consumer $program failed"
  done
  # The Fortran MPI consumer through gridquill::fortran_mpi (a project of
  # Fortran only), through
  # gridquill-fortran-mpi.pc with mpifort, and over the installed sources
  # compiled by the fragment (in a directory of its own: the one above holds
  # objects of 8-byte kinds), on two ranks.
  cmake -S "$consumer" -B cmake-fortran-mpi-build -DCONSUMER_LANGUAGE=FortranMPI >/dev/null
  cmake --build cmake-fortran-mpi-build >/dev/null
  make -s -f "$consumer/Makefile" FC=mpifort FFLAGS="-Wall -Werror" GRIDQUILL_PC=gridquill-fortran-mpi \
    SOURCE="$consumer/consumer_fortran_mpi.f90"
  mv consumer fortran-mpi-make
  make -s -f "$consumer/Makefile.mpi" GRIDQUILL_MK=/usr/share/gridquill/gridquill-fortran.mk \
    GRIDQUILL_FORTRAN_BUILDDIR=gridquill-fortran-mpi FFLAGS="-Wall -Werror" \
    SOURCE="$consumer/consumer_fortran_mpi.f90" >/dev/null
  mv consumer_fortran_mpi fortran-mpi-sources-make
  for program in cmake-fortran-mpi-build/consumer fortran-mpi-make fortran-mpi-sources-make; do
    check_loads_package "./$program"
    bash "$root/examples/mpi/run.sh" 2 "./$program" "$work/${program//\//-}.vtu" \
      >/dev/null || fail "the Fortran MPI consumer $program failed"
  done
fi
# The checker from its own package reads what the consumers wrote.
/usr/bin/gridquill-check "$work"/*.vtu >/dev/null || fail "gridquill-check rejects the consumers' files"
names=()
for deb in "${debs[@]}"; do names+=("$(basename "$deb")"); done
echo "70-packages: ${#names[@]} packages installed (${names[*]}), their consumers built" \
  "against them and run; removing the packages"
