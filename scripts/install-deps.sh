#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs, with apt-get, the Debian packages of the named lists in
# scripts/deps/ (one package per line) that are missing:
#
#   scripts/install-deps.sh build [interop ...]     lists by name, without .txt
#   scripts/install-deps.sh --dry-run build ...     only print what it would install
#
# It waits for another apt or dpkg process to finish instead of failing, and
# never removes a package: a package whose installation would remove another
# one is not installed, and apt-get stops rather than remove anything.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

dry_run=
if [[ ${1:-} == --dry-run ]]; then
  dry_run=1
  shift
fi
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--dry-run] list... (lists: $(cd "$root/scripts/deps" && ls *.txt | sed 's/\.txt$//' | tr '\n' ' '))" >&2
  exit 2
fi
files=()
for list in "$@"; do
  [[ $list =~ ^[A-Za-z0-9_-]+$ && -f $root/scripts/deps/$list.txt ]] ||
    { echo "$0: no dependency list '$list' in scripts/deps/" >&2; exit 2; }
  files+=("$root/scripts/deps/$list.txt")
done

mapfile -t packages < <(cat "${files[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)

installed() {
  [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true) == "install ok installed" ]]
}

# Debian's python3-vtk9 and ParaView's python3-paraview conflict: installing
# the first would remove the second. ParaView's Python brings VTK's modules
# itself, and the read-back tests use them (or skip, saying why).
declare -A displaced_by=([python3-vtk9]=python3-paraview)

missing=()
for p in "${packages[@]}"; do
  installed "$p" && continue
  if [[ -n ${displaced_by[$p]:-} ]] && installed "${displaced_by[$p]}"; then
    echo "install-deps: not installing $p, which would remove the installed ${displaced_by[$p]}"
    continue
  fi
  missing+=("$p")
done
if [[ -n $dry_run ]]; then
  echo "would install: ${missing[*]:-nothing}"
  exit 0
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
echo "Installing: ${missing[*]}"
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends --no-remove "${missing[@]}"
