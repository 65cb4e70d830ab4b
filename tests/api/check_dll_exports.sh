#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# gridquill.dll exports exactly the public functions by name, needs no DLL
# beyond the system's (the compiler's runtime is linked in), and both import
# libraries (MinGW's libgridquill.dll.a and MSVC's gridquill.lib) import
# exactly those functions from gridquill.dll.
#
#   check_dll_exports.sh DLL OBJDUMP NM IMPORT-LIBRARY...
set -euo pipefail
dll=$1
objdump=$2
nm=$3
shift 3

# The 19 public functions, one list for the Linux and the Windows check.
expected=$(<"$(dirname "${BASH_SOURCE[0]}")/exports.txt")
failed=0

# The name table of the export directory: "[   0] addPieceCellResultDataArray".
table=$("$objdump" -p "$dll")
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
               on && /^\t\[ *[0-9]+\] [A-Za-z_]/ {print $NF; next}
               on && !/^\t\[/ {on = 0}' <<<"$table" | LC_ALL=C sort)
if [[ "$exports" != "$expected" ]]; then
  echo "the export table of $dll differs from the public interface:"
  diff <(echo "$expected") <(echo "$exports") || true
  failed=1
fi

# KERNEL32.dll, ADVAPI32.dll and the C runtime that every Windows has; no
# libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll.
imports=$(awk '$1 == "DLL" && $2 == "Name:" {print tolower($3)}' <<<"$table" | LC_ALL=C sort -u)
unexpected=$(grep -v -x -e kernel32.dll -e advapi32.dll -e msvcrt.dll <<<"$imports" || true)
if [[ -n "$unexpected" ]]; then
  echo "$dll needs DLLs that Windows does not have:"
  echo "$unexpected"
  failed=1
fi

for library in "$@"; do
  imported=$("$nm" "$library" | awk '$2 == "I" && $3 ~ /^__imp_/ {sub(/^__imp_/, "", $3); print $3}' |
             LC_ALL=C sort -u)
  if [[ "$imported" != "$expected" ]]; then
    echo "the import library $library differs from the public interface:"
    diff <(echo "$expected") <(echo "$imported") || true
    failed=1
  fi
done
exit $failed
