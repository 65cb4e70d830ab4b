#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Packs the C# binding as a NuGet package, Gridquill.<version>.nupkg:
#
#   scripts/nuget/pack.sh <build dir> <output dir> [<windows build dir>]
#
# <build dir> is a configured and built shared-library tree of this source;
# its version (CMAKE_PROJECT_VERSION) is the package's. The package holds
#   lib/net45/Gridquill.dll, Gridquill.dll.config   built here with Mono's mcs
#   runtimes/linux-x64/native/libgridquill.so.0, libgridquill_hl.so.0
#       the SONAMEs: Mono's dllmap asks for them, and libgridquill_hl finds
#       the core beside it through its RUNPATH $ORIGIN
#   runtimes/linux-x64/native/libgridquill.so, libgridquill_hl.so
#       the same libraries under the names .NET probes for DllImport("gridquill")
#       and DllImport("gridquill_hl")
#   runtimes/win-x64/native/gridquill.dll, gridquill_hl.dll
#       only when <windows build dir> (scripts/ci/60-windows.sh's tree) holds them
# and LICENSE. The Linux libraries are those `cmake --install` puts in place (installed
# RUNPATH, not the build tree's), stripped of their debugging sections.
# Needs nuget (Debian: nuget), mcs (mono-mcs), strip (binutils), and cmake
# ($CMAKE if set).
set -euo pipefail
[[ $# -ge 2 && $# -le 3 ]] || { echo "usage: $0 <build dir> <output dir> [<windows build dir>]" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
windows=${3:-}
fail() { echo "pack.sh: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no project version in $build/CMakeCache.txt"

stage=$(mktemp -d "${TMPDIR:-/tmp}/gridquill-nupkg.XXXXXX")
trap 'rm -rf "$stage"' EXIT

for component in Runtime HlRuntime; do
  "${CMAKE:-cmake}" --install "$build" --prefix "$stage/install" --component "$component" >/dev/null
done
native=$stage/package/runtimes/linux-x64/native
mkdir -p "$native" "$stage/package/lib/net45"
for library in libgridquill libgridquill_hl; do
  found=$(find "$stage/install" -name "$library.so.0" -print -quit)
  [[ -n $found ]] || fail "cmake --install put no $library.so.0 (a static build?)"
  # cp -L: the package holds files, not the install tree's links.
  cp -L "$found" "$native/$library.so.0"
  strip --strip-debug "$native/$library.so.0"
  cp "$native/$library.so.0" "$native/$library.so"
done

if [[ -n $windows ]]; then
  if [[ -f $windows/gridquill.dll && -f $windows/gridquill_hl.dll ]]; then
    mkdir -p "$stage/package/runtimes/win-x64/native"
    cp "$windows/gridquill.dll" "$windows/gridquill_hl.dll" "$stage/package/runtimes/win-x64/native/"
    # mingw's strip, where installed (the cross build has it), for a
    # RelWithDebInfo tree's debugging sections.
    if command -v x86_64-w64-mingw32-strip >/dev/null; then
      x86_64-w64-mingw32-strip --strip-debug "$stage/package/runtimes/win-x64/native/"*.dll
    fi
  else
    echo "pack.sh: no gridquill.dll and gridquill_hl.dll in $windows; the package is for linux-x64 only"
  fi
fi

binding=$source_dir/bindings/csharp
mcs -nologo -warn:4 -warnaserror+ -target:library -out:"$stage/package/lib/net45/Gridquill.dll" \
  "$binding"/*.cs
cp "$binding/Gridquill.dll.config" "$stage/package/lib/net45/"
cp "$source_dir/LICENSE" "$stage/package/"

# nuget writes its own settings under $HOME; a throwaway home keeps the
# user's (and the build's) untouched.
# The package's manifest is kept as package-manifest.xml; nuget takes it
# under the name of its kind.
cp "$binding/package-manifest.xml" "$stage/Gridquill.nuspec"
(cd "$stage/package" && HOME=$stage/home nuget pack "$stage/Gridquill.nuspec" -BasePath . \
  -Properties version="$version" -OutputDirectory "$out" -NonInteractive -NoDefaultExcludes) ||
  fail "nuget pack failed"
package=$out/Gridquill.$version.nupkg
[[ -f $package ]] || fail "nuget made no $package"
echo "$package"
