#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs the build tree into an empty prefix with `cmake --install` and
# checks what lands there: the headers, the licence, the library and the
# high-level library (shared with their SONAME links, or the static
# archives), the CMake package, gridquill.pc and gridquill-hl.pc, and
# nothing internal.
#   install_tree.sh <cmake> <build dir> <prefix> <source dir> [ON: the Fortran module]
#                   [ON: the Fortran MPI module]
set -euo pipefail
cmake=$1 build=$2 prefix=$3 source=$4 fortran=${5:-OFF} fortran_mpi=${6:-OFF}

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_tree: $*" >&2; exit 1; }

for header in gridquill.h gridquill.hpp gridquill_rules.hpp gridquill_hl.h; do
  cmp -s "$source/include/$header" "$prefix/include/$header" ||
    fail "include/$header is missing or differs from the source"
done
cmp -s "$source/LICENSE" "$prefix/share/doc/libgridquill0/LICENSE" ||
  fail "share/doc/libgridquill0/LICENSE is missing or differs from the source"

# A static build installs libgridquill.a and no shared library.
static=$(cd "$prefix" && find . -name libgridquill.a -print -quit)
if [[ -n $static ]]; then
  libdir=$(dirname "${static#./}")
  shared=$(cd "$prefix" && find . -name 'libgridquill.so*' -print)
  [[ -z $shared ]] || fail "a static build installed shared libraries: $shared"
  [[ -f $prefix/$libdir/libgridquill_hl.a ]] || fail "$libdir/libgridquill_hl.a is missing"
  real=libgridquill.a soname="none (static)"
else
  libdir=$(cd "$prefix" && dirname "$(find . -name 'libgridquill.so.*.*.*' -print -quit)")
  [[ $libdir != . && -n $libdir ]] || fail "no libgridquill.so.X.Y.Z under $prefix"
  libdir=${libdir#./}
  real=$(cd "$prefix/$libdir" && ls libgridquill.so.*.*.*)
  [[ -f $prefix/$libdir/$real && ! -L $prefix/$libdir/$real ]] || fail "$real is not a regular file"
  [[ $(readlink "$prefix/$libdir/libgridquill.so.0") == "$real" ]] ||
    fail "libgridquill.so.0 does not link to $real"
  [[ $(readlink "$prefix/$libdir/libgridquill.so") == libgridquill.so.0 ]] ||
    fail "libgridquill.so does not link to libgridquill.so.0"
  soname=$(objdump -p "$prefix/$libdir/$real" | awk '$1 == "SONAME" {print $2}')
  [[ $soname == libgridquill.so.0 ]] || fail "SONAME is '$soname'"
  # The high-level library, versioned on its own.
  hl_real=$(cd "$prefix/$libdir" && ls libgridquill_hl.so.*.*.*) || fail "no libgridquill_hl.so.X.Y.Z"
  [[ $(readlink "$prefix/$libdir/libgridquill_hl.so.0") == "$hl_real" ]] ||
    fail "libgridquill_hl.so.0 does not link to $hl_real"
  [[ $(readlink "$prefix/$libdir/libgridquill_hl.so") == libgridquill_hl.so.0 ]] ||
    fail "libgridquill_hl.so does not link to libgridquill_hl.so.0"
  hl_soname=$(objdump -p "$prefix/$libdir/$hl_real" | awk '$1 == "SONAME" {print $2}')
  [[ $hl_soname == libgridquill_hl.so.0 ]] || fail "the high-level SONAME is '$hl_soname'"
fi

for f in gridquill-config.cmake gridquill-config-version.cmake gridquill-targets.cmake; do
  [[ -f $prefix/$libdir/cmake/gridquill/$f ]] || fail "$libdir/cmake/gridquill/$f is missing"
done
for pc in gridquill.pc gridquill-hl.pc; do
  [[ -f $prefix/$libdir/pkgconfig/$pc ]] || fail "$libdir/pkgconfig/$pc is missing"
done

# The Fortran module: its sources as they are, the compiled module, the
# library of its procedures and its part of the CMake package.
if [[ $fortran == ON ]]; then
  for f in "$source"/bindings/fortran/*.f90; do
    # The MPI module's source comes with the MPI module alone.
    [[ $(basename "$f") != gridquill_mpi.f90 || $fortran_mpi == ON ]] || continue
    cmp -s "$f" "$prefix/include/gridquill/fortran/$(basename "$f")" ||
      fail "include/gridquill/fortran/$(basename "$f") is missing or differs from the source"
  done
  [[ -n $(find "$prefix/$libdir/gridquill/fortran" -name gridquill.mod 2>/dev/null) ]] ||
    fail "no compiled module gridquill.mod under $libdir/gridquill/fortran"
  [[ -f $prefix/$libdir/libgridquill_fortran.a ]] || fail "$libdir/libgridquill_fortran.a is missing"
  for f in gridquill-fortran-targets.cmake gridquill-fortran-compiler.cmake \
    gridquill-fortran-modules.cmake; do
    [[ -f $prefix/$libdir/cmake/gridquill/$f ]] || fail "$libdir/cmake/gridquill/$f is missing"
  done
  [[ -f $prefix/$libdir/pkgconfig/gridquill-fortran.pc ]] ||
    fail "$libdir/pkgconfig/gridquill-fortran.pc is missing"
  [[ -f $prefix/share/gridquill/gridquill-fortran.mk ]] || fail "share/gridquill/gridquill-fortran.mk is missing"
fi
# The Fortran MPI module: compiled beside the others, its library, its part
# of the CMake package and its .pc; none of it without the module.
fortran_mpi_files=("$libdir/libgridquill_fortran_mpi.a" "$libdir/cmake/gridquill/gridquill-fortran-mpi-targets.cmake"
  "$libdir/pkgconfig/gridquill-fortran-mpi.pc" include/gridquill/fortran/gridquill_mpi.f90)
if [[ $fortran_mpi == ON ]]; then
  [[ -n $(find "$prefix/$libdir/gridquill/fortran" -name gridquill_mpi.mod 2>/dev/null) ]] ||
    fail "no compiled module gridquill_mpi.mod under $libdir/gridquill/fortran"
  for f in "${fortran_mpi_files[@]}"; do
    [[ -f $prefix/$f ]] || fail "$f is missing"
  done
else
  for f in "${fortran_mpi_files[@]}"; do
    [[ ! -e $prefix/$f ]] || fail "$f is installed without the Fortran MPI module"
  done
fi

# The validator comes with the library where it is built.
if [[ -e $build/tools/gridquill-check/gridquill-check ]]; then
  [[ -x $prefix/bin/gridquill-check ]] || fail "bin/gridquill-check is missing"
fi

unexpected=$(cd "$prefix" && find . \( -name '*internal*' -o \( -name '*.a' ! -name libgridquill.a \
  ! -name libgridquill_fortran.a ! -name libgridquill_fortran_mpi.a ! -name libgridquill_hl.a \
  ! -name libgridquill_mpi.a \) \
  -o -name '*_test' -o -name '*demo*' -o \( -path './bin/*' ! -name gridquill-check \
  ! -name gridquill-paraview \) \) -print)
[[ -z $unexpected ]] || fail "installed what is not the library's: $unexpected"

# The tree is complete and nothing of it points back into the build (the
# validator's debug information names its sources).
if grep -rl --exclude='*.so*' --exclude='*.a' --exclude=gridquill-check -e "$build" "$prefix" >/dev/null; then
  fail "files under $prefix refer to the build directory: $(grep -rl --exclude='*.so*' --exclude='*.a' --exclude=gridquill-check -e "$build" "$prefix")"
fi
# Nor the prefix itself: the tree can be moved (DESTDIR, a copy).
if grep -rlI -e "$prefix" "$prefix" >/dev/null; then
  fail "files name the prefix and cannot be moved: $(grep -rlI -e "$prefix" "$prefix")"
fi
# docs/install.md lists what lands in the prefix, one path pattern a line
# ("lib/" for the libdir, "*" within a name, <compiler>-<major>), those of an
# optional part with "with <part>:": each file of the install manifest is on
# the list, and each line of what this build has finds a file. A static
# build installs lib*.a for the listed shared libraries and their links.
manifest=$build/install_manifest.txt
[[ -f $manifest ]] || fail "no install manifest in $build"
listed=$(awk '/<!-- test: .*install_tree\.sh/ { getline; block = 1; next }
              block && /^```/ { exit } block' "$source/docs/install.md")
[[ -n $listed ]] || fail "docs/install.md has no block of installed files marked for this test"
has_part() {
  case $1 in
    Fortran) [[ $fortran == ON ]] ;;
    MPI) [[ -n $(find "$build/src/mpi" -maxdepth 1 -name 'libgridquill_mpi.*' -print -quit 2>/dev/null) ]] ;;
    "Fortran and MPI") [[ $fortran_mpi == ON ]] ;;
    "expat and zlib") [[ -e $build/tools/gridquill-check/gridquill-check ]] ;;
    *) fail "docs/install.md lists files of an unknown part: 'with $1'" ;;
  esac
}
patterns=() wanted=()
while read -r path description; do
  [[ -n $path ]] || continue
  regex=$(sed -e 's/[.+]/\\&/g' -e 's/\*/[^\/]*/g' -e 's/<compiler>-<major>/[a-z]+-[0-9]+/' <<<"$path")
  regex="^${regex/#lib\//${libdir//./\\.}/}\$"
  if [[ -n $static && $path =~ ^lib/libgridquill[a-z_]*\.so ]]; then
    regex=$(sed -E 's/\\\.so.*$/\\.a$/' <<<"$regex")
  fi
  patterns+=("$regex")
  part=""
  [[ $description =~ ^with\ ([^:]+): ]] && part=${BASH_REMATCH[1]}
  if [[ -z $part ]] || has_part "$part"; then wanted+=("$regex|$path"); fi
done <<<"$listed"
while read -r file; do
  file=${file#"$prefix"/}
  matched=
  for regex in "${patterns[@]}"; do
    [[ $file =~ $regex ]] && { matched=1; break; }
  done
  [[ -n $matched ]] || fail "$file is installed, but docs/install.md does not list it"
done <"$manifest"
for entry in "${wanted[@]}"; do
  regex=${entry%%|*}
  grep -qE "$regex" < <(sed "s#^$prefix/##" "$manifest") ||
    fail "docs/install.md lists ${entry#*|}, which this build does not install"
done

echo "installed into $prefix ($libdir): $real, SONAME $soname"
