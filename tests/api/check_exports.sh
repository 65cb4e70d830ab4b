#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The shared library exports exactly the public functions, all at the version
# node named after its SONAME.
set -euo pipefail
lib=$1
# A cross build passes the target's binutils.
nm=${3:-nm}
objdump=${4:-objdump}

# The 19 public functions, one list for the Linux and the Windows check.
expected=$(<"$(dirname "${BASH_SOURCE[0]}")/exports.txt")

soname=$("$objdump" -p "$lib" | awk '$1 == "SONAME" {print $2}')
if [[ "$soname" != libgridquill.so.* ]]; then
  echo "unexpected SONAME: '$soname'"
  exit 1
fi
# The version node is named after the SONAME's number; the linker defines
# the node's name itself as an absolute symbol, which is no export.
node=GRIDQUILL_${soname#libgridquill.so.}

symbols=$("$nm" -D --defined-only "$lib" | awk -v node="$node" '!($2 == "A" && $3 ~ "^" node "(@|$)") {print $3}')
actual=$(sed 's/@.*//' <<<"$symbols" | LC_ALL=C sort)
if [[ "$actual" != "$expected" ]]; then
  echo "exported symbols differ from the public interface:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
unversioned=$(grep -v "@@$node\$" <<<"$symbols" || true)
if [[ -n $unversioned ]]; then
  echo "exports without the default version $node:"
  echo "$unversioned"
  exit 1
fi
echo "19 exports, all at version $node, SONAME $soname"
