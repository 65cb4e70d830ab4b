#!/usr/bin/env bash
# Installs the build tree into an empty prefix with `cmake --install` and
# checks what lands there: the header, the library with its SONAME links,
# the CMake package, gridquill.pc, and nothing internal.
#   install_tree.sh <cmake> <build dir> <prefix> <source dir>
set -euo pipefail
cmake=$1 build=$2 prefix=$3 source=$4

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_tree: $*" >&2; exit 1; }

cmp -s "$source/include/gridquill.h" "$prefix/include/gridquill.h" ||
  fail "include/gridquill.h is missing or differs from the source"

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

for f in gridquill-config.cmake gridquill-config-version.cmake gridquill-targets.cmake; do
  [[ -f $prefix/$libdir/cmake/gridquill/$f ]] || fail "$libdir/cmake/gridquill/$f is missing"
done
[[ -f $prefix/$libdir/pkgconfig/gridquill.pc ]] || fail "$libdir/pkgconfig/gridquill.pc is missing"

# The validator and the rules' header come with the library where it is built.
if [[ -e $build/tools/gridquill-check/gridquill-check ]]; then
  [[ -x $prefix/bin/gridquill-check ]] || fail "bin/gridquill-check is missing"
fi
cmp -s "$source/include/gridquill_rules.hpp" "$prefix/include/gridquill_rules.hpp" ||
  fail "include/gridquill_rules.hpp is missing or differs from the source"

unexpected=$(cd "$prefix" && find . \( -name '*internal*' -o -name '*.a' -o -name '*_test' \
  -o -name '*demo*' -o \( -path './bin/*' ! -name gridquill-check \) \) -print)
[[ -z $unexpected ]] || fail "installed what is not the library's: $unexpected"

# The tree is complete and nothing of it points back into the build.
if grep -rl --exclude='*.so*' --exclude=gridquill-check -e "$build" "$prefix" >/dev/null; then
  fail "files under $prefix refer to the build directory: $(grep -rl --exclude='*.so*' -e "$build" "$prefix")"
fi
# Nor the prefix itself: the tree can be moved (DESTDIR, a copy).
if grep -rlI -e "$prefix" "$prefix" >/dev/null; then
  fail "files name the prefix and cannot be moved: $(grep -rlI -e "$prefix" "$prefix")"
fi
echo "installed into $prefix ($libdir): $real, SONAME $soname"
