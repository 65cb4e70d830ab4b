#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The NuGet package as a C# user takes it: scripts/nuget/pack.sh packs it
# into a local folder feed, its contents are checked, `nuget install` takes
# it from the feed, and Consumer.cs is built against the packaged assembly
# and run by Mono beside the packaged native libraries, with no
# LD_LIBRARY_PATH.
#   package_test.sh <build dir> <work dir> <version> [<windows build dir>]
set -euo pipefail
build=$1 work=$2 version=$3 windows=${4:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../../../.." && pwd)
fail() { echo "package_test: $*" >&2; exit 1; }
# A sanitizer build's runtimes (LD_PRELOAD) are for the process that loads
# the instrumented libraries, the consumer, not for the tools.
preload=${LD_PRELOAD:-}
unset LD_PRELOAD

rm -rf "$work"
mkdir -p "$work"
# nuget takes a feed by an absolute path only.
work=$(cd "$work" && pwd)
mkdir "$work/feed" "$work/home" "$work/app" "$work/out"
# nuget keeps its settings and caches under $HOME.
export HOME=$work/home
"$source_dir/scripts/nuget/pack.sh" "$build" "$work/feed" ${windows:+"$windows"} >"$work/pack.log" 2>&1 ||
  { cat "$work/pack.log"; fail "pack.sh failed"; }
package=$work/feed/Gridquill.$version.nupkg
[[ -f $package ]] || { ls "$work/feed"; fail "no Gridquill.$version.nupkg in the feed"; }

# What the package holds, besides the packaging parts nuget adds
# (_rels/, package/, [Content_Types].xml).
want="Gridquill.nuspec
LICENSE
lib/net45/Gridquill.dll
lib/net45/Gridquill.dll.config
runtimes/linux-x64/native/libgridquill.so
runtimes/linux-x64/native/libgridquill.so.0
runtimes/linux-x64/native/libgridquill_hl.so
runtimes/linux-x64/native/libgridquill_hl.so.0"
if [[ -n $windows && -f $windows/gridquill.dll && -f $windows/gridquill_hl.dll ]]; then
  want+="
runtimes/win-x64/native/gridquill.dll
runtimes/win-x64/native/gridquill_hl.dll"
fi
got=$(unzip -Z1 "$package" | grep -vE '^(_rels/|package/|\[Content_Types\]\.xml$)' | LC_ALL=C sort)
[[ $got == "$want" ]] || fail "the package holds"$'\n'"$got"$'\n'"instead of"$'\n'"$want"

mkdir "$work/unpacked"
unzip -q "$package" -d "$work/unpacked"
grep -q "<version>$version</version>" "$work/unpacked/Gridquill.nuspec" ||
  fail "Gridquill.nuspec does not give version $version"
# The installed libraries, not the build tree's: the high-level one finds
# the core beside it and nowhere else.
native=$work/unpacked/runtimes/linux-x64/native
for library in libgridquill libgridquill_hl; do
  cmp -s "$native/$library.so" "$native/$library.so.0" || fail "$library.so differs from $library.so.0"
  soname=$(readelf -d "$native/$library.so.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ $soname == "$library.so.0" ]] || fail "$library.so.0 has SONAME '$soname'"
done
runpath=$(readelf -d "$native/libgridquill_hl.so.0" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[[ $runpath == "\$ORIGIN" ]] || fail "libgridquill_hl.so.0 has RUNPATH '$runpath', not \$ORIGIN"
runpath=$(readelf -d "$native/libgridquill.so.0" | sed -n 's/.*R[UN]*PATH).*\[\(.*\)\]/\1/p')
[[ -z $runpath ]] || fail "libgridquill.so.0 has a search path '$runpath'"

# From the folder feed, as `nuget install` puts a package in a project.
nuget install Gridquill -Version "$version" -Source "$work/feed" -OutputDirectory "$work/packages" \
  -NonInteractive >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "nuget install failed"; }
installed=$work/packages/Gridquill.$version
# The program's directory as a build puts it together: the referenced
# assembly with its .config, and the native libraries of the platform.
cp "$installed"/lib/net45/* "$installed"/runtimes/linux-x64/native/* "$work/app/"
mcs -nologo -warn:4 -warnaserror+ -r:"$work/app/Gridquill.dll" -out:"$work/app/Consumer.exe" \
  "$here/Consumer.cs"
(cd "$work" && env -u LD_LIBRARY_PATH -u MONO_PATH ${preload:+LD_PRELOAD="$preload"} \
  mono --debug app/Consumer.exe "$version" "$work/out")
