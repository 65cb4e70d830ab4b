#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# A shared library exports exactly the functions its public header declares
# (every `<PREFIX>_API type name(` declaration), no more and no fewer, all
# at the version node named after its SONAME (libgridquill_hl.so.0:
# GRIDQUILL_HL_0).
#
#   check_exports.sh LIBRARY HEADER [NM] [OBJDUMP]
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 LIBRARY HEADER [NM] [OBJDUMP]" >&2
  exit 2
fi
lib=$1
header=$2
# A cross build passes the target's binutils.
nm=${3:-nm}
objdump=${4:-objdump}

for file in "$lib" "$header"; do
  if [[ ! -r $file ]]; then
    echo "cannot read '$file'"
    exit 1
  fi
done

# The header's declarations, with comments and preprocessor lines (which
# define the export macro itself) taken out first; a declaration may go on
# over several lines after its name.
declared=$(perl -0777 -ne '
  s{/\*.*?\*/}{ }gs;
  s{//[^\n]*}{}g;
  s{^[ \t]*#(?:[^\n]*\\\n)*[^\n]*}{}gm;
  print "$1\n" while /\b[A-Z][A-Z0-9_]*_API\s+[^;{}()]*?\b([A-Za-z_]\w*)\s*\(/g;
' "$header" | LC_ALL=C sort)
if [[ -z $declared ]]; then
  echo "$header declares no exported function (no '<PREFIX>_API type name(' declaration)"
  exit 1
fi
duplicates=$(uniq -d <<<"$declared")
if [[ -n $duplicates ]]; then
  echo "$header declares these functions more than once:"
  echo "$duplicates"
  exit 1
fi

# libgridquill_hl.so.0.1.0 must name itself libgridquill_hl.so.0.
base=$(basename "$lib")
base=${base%%.so*}
soname=$("$objdump" -p "$lib" | awk '$1 == "SONAME" {print $2}')
if [[ ! $soname =~ ^${base}\.so\.([0-9]+)$ ]]; then
  echo "unexpected SONAME of $lib: '$soname' (expected $base.so.<major>)"
  exit 1
fi
# The version node is named after the SONAME; the linker defines the node's
# name itself as an absolute symbol, which is no export.
node=$(tr '[:lower:]' '[:upper:]' <<<"${base#lib}")_${BASH_REMATCH[1]}

symbols=$("$nm" -D --defined-only "$lib" | awk -v node="$node" '!($2 == "A" && $3 ~ "^" node "(@|$)") {print $3}')
exported=$(sed 's/@.*//' <<<"$symbols" | LC_ALL=C sort -u)

failed=0
undeclared=$(LC_ALL=C comm -13 <(echo "$declared") <(echo "$exported"))
if [[ -n $undeclared ]]; then
  echo "exported by $lib but not declared in $header:"
  echo "$undeclared"
  failed=1
fi
missing=$(LC_ALL=C comm -23 <(echo "$declared") <(echo "$exported"))
if [[ -n $missing ]]; then
  echo "declared in $header but not exported by $lib:"
  echo "$missing"
  failed=1
fi
unversioned=$(grep -v "@@$node\$" <<<"$symbols" || true)
if [[ -n $unversioned ]]; then
  echo "exports of $lib without the default version $node:"
  echo "$unversioned"
  failed=1
fi
if [[ $failed -ne 0 ]]; then
  exit 1
fi
echo "$(wc -l <<<"$declared") exports, as declared in $(basename "$header"), all at version $node, SONAME $soname"
