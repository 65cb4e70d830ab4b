#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# scripts/install-deps.sh --dry-run against made-up dpkg databases
# (DPKG_ADMINDIR), so that no package is installed or removed: it installs
# only the lists it is given, leaves python3-vtk9 out where python3-paraview
# is installed, and refuses list names that are not lists.
#   install_deps_test.sh <source dir> <work dir>
set -euo pipefail
source=$1 work=$2
script=$source/scripts/install-deps.sh
fail() { echo "install-deps: $*" >&2; exit 1; }

# A dpkg database that holds exactly the given packages, installed.
database() {
  local dir=$work/$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir/info" "$dir/updates"
  : >"$dir/available"
  : >"$dir/status"
  for p in "$@"; do
    printf 'Package: %s\nStatus: install ok installed\nMaintainer: nobody\nVersion: 1\nArchitecture: all\nDescription: stand-in\n\n' \
      "$p" >>"$dir/status"
  done
  echo "$dir"
}
would_install() {  # <database> <lists...>: the packages of the "would install" line
  DPKG_ADMINDIR=$1 "$script" --dry-run "${@:2}" | tee "$work/out.txt" |
    sed -n 's/^would install: //p' | tr ' ' '\n'
}
mkdir -p "$work"

empty=$(database empty)
plain=$(would_install "$empty" interop)
grep -qx python3-vtk9 <<<"$plain" || fail "python3-vtk9 missing from: $plain"
grep -qx python3-numpy <<<"$plain" || fail "python3-numpy missing from: $plain"
# Only the lists asked for: nothing of the build's or the benchmarks' list.
for p in g++ googletest libbenchmark-dev linux-perf; do
  ! grep -qx -- "$p" <<<"$plain" || fail "interop alone would install $p"
done

paraview=$(database paraview python3-paraview python3-numpy)
beside=$(would_install "$paraview" interop fortran-mpi)
! grep -qx python3-vtk9 <<<"$beside" || fail "would install python3-vtk9 beside python3-paraview"
! grep -qx python3-numpy <<<"$beside" || fail "would install the installed python3-numpy"
grep -qx python3-meshio <<<"$beside" || fail "python3-meshio missing from: $beside"
grep -q 'not installing python3-vtk9.*python3-paraview' "$work/out.txt" ||
  fail "no word on why python3-vtk9 is left out: $(cat "$work/out.txt")"

# Every list there is can be read, and names Debian packages only.
for file in "$source"/scripts/deps/*.txt; do
  list=$(basename "$file" .txt)
  names=$(would_install "$empty" "$list")
  [[ -n $names ]] || fail "list $list names no package"
  bad=$(grep -vE '^[a-z0-9][a-z0-9+.-]+$' <<<"$names" || true)
  [[ -z $bad ]] || fail "list $list has names that are no Debian package names: $bad"
done

for list in "" nosuchlist ../scripts/deps/build "build.txt"; do
  if DPKG_ADMINDIR=$empty "$script" --dry-run ${list:+"$list"} >/dev/null 2>&1; then
    fail "accepted the list name '$list'"
  fi
done
echo "install-deps: lists by name, python3-paraview kept, bad names refused"
