#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Compares a corpus written by tests/platform/corpus.c with the expected one,
# byte for byte: the same files, none missing and none extra, each equal.
#
#   compare_corpus.sh EXPECTED ACTUAL-DIRECTORY
#
# EXPECTED is either another build's corpus directory (the native one, say)
# or a list of SHA-256 sums as sha256sum writes it (corpus.sha256).
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 expected-directory-or-sums actual-directory" >&2
  exit 2
fi
expected=$1
actual=$2

if [[ -d $expected ]]; then
  names=$(cd "$expected" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
else
  names=$(awk '{sub(/^\*/, "", $2); print $2}' "$expected" | LC_ALL=C sort)
fi
present=$(cd "$actual" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ "$names" != "$present" ]]; then
  echo "the corpus in $actual has other files than expected:"
  diff <(echo "$names") <(echo "$present") || true
  exit 1
fi

failed=0
if [[ -d $expected ]]; then
  while read -r name; do
    if ! cmp "$expected/$name" "$actual/$name"; then
      failed=1
    fi
  done <<<"$names"
else
  sums=$(cd "$(dirname "$expected")" && pwd)/$(basename "$expected")
  (cd "$actual" && sha256sum --quiet --strict -c "$sums") || failed=1
fi
if [[ $failed -ne 0 ]]; then
  echo "the corpus in $actual differs from $expected"
  exit 1
fi
echo "$(wc -l <<<"$names") files equal to $expected"
