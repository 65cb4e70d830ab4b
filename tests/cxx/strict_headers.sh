#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The public headers under the warnings of a strict host, as errors: each
# header alone (the C ones as C99 and as C++17), then a source that uses
# every template of the C++ headers, so that warnings inside instantiated
# code count too. With GCC and, where found, clang. The MPI companion's
# headers too where GRIDQUILL_MPI_INCLUDES names MPI's include directories
# (separated by ';'), which come in as system ones, as a host's MPI does.
#   strict_headers.sh <c compiler> <c++ compiler> <include dir> <use source>...
set -euo pipefail
cc=$1 cxx=$2 include=$3
shift 3
uses=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gnu_c=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wdouble-promotion -Wshadow)
gnu_cxx=("${gnu_c[@]}" -Wuseless-cast -Wold-style-cast)
clang_c=(-Weverything)
clang_cxx=(-Weverything -Wno-c++98-compat -Wno-c++98-compat-pedantic -Wno-padded)

# The flags for a compiler by what it says it is.
flags_of() {
  if "$1" --version 2>/dev/null | grep -qi clang; then
    [[ $2 == c ]] && echo "${clang_c[*]}" || echo "${clang_cxx[*]}"
  else
    [[ $2 == c ]] && echo "${gnu_c[*]}" || echo "${gnu_cxx[*]}"
  fi
}

compilers=("$cc|$cxx")
if command -v clang >/dev/null && command -v clang++ >/dev/null &&
    ! "$cxx" --version 2>/dev/null | grep -qi clang; then
  compilers+=("clang|clang++")
fi

failures=0
try() {  # name, compiler, language flags..., file
  local name=$1
  shift
  if "$@" -Werror -I"$include" -fsyntax-only >"$work/log" 2>&1; then
    echo "ok: $name"
  else
    echo "FAIL: $name"
    cat "$work/log"
    failures=$((failures + 1))
  fi
}

mpi_includes=()
IFS=';' read -ra mpi_dirs <<<"${GRIDQUILL_MPI_INCLUDES:-}"
for dir in "${mpi_dirs[@]}"; do
  [[ -n $dir ]] && mpi_includes+=(-isystem "$dir")
done

for pair in "${compilers[@]}"; do
  c=${pair%%|*} cpp=${pair#*|}
  read -ra cflags <<<"$(flags_of "$c" c)"
  read -ra cxxflags <<<"$(flags_of "$cpp" cxx)"
  for header in gridquill.h gridquill_hl.h; do
    printf '#include <%s>\n' "$header" >"$work/alone.c"
    try "$header as C99 ($c)" "$c" -std=c99 "${cflags[@]}" "$work/alone.c"
    try "$header as C++17 ($cpp)" "$cpp" -std=c++17 "${cxxflags[@]}" -x c++ "$work/alone.c"
  done
  for header in gridquill.hpp gridquill_rules.hpp; do
    printf '#include <%s>\n' "$header" >"$work/alone.cpp"
    try "$header ($cpp)" "$cpp" -std=c++17 "${cxxflags[@]}" "$work/alone.cpp"
  done
  if [[ ${#mpi_includes[@]} -gt 0 ]]; then
    printf '#include <gridquill_mpi.h>\n' >"$work/mpi.c"
    try "gridquill_mpi.h as C99 ($c)" "$c" -std=c99 "${cflags[@]}" "${mpi_includes[@]}" "$work/mpi.c"
    printf '#include <gridquill_mpi.hpp>\n' >"$work/mpi.cpp"
    try "gridquill_mpi.hpp ($cpp)" "$cpp" -std=c++17 "${cxxflags[@]}" "${mpi_includes[@]}" \
      "$work/mpi.cpp"
  fi
  for use in "${uses[@]}"; do
    try "$(basename "$use") ($cpp)" "$cpp" -std=c++17 "${cxxflags[@]}" "$use"
  done
done
[[ $failures -eq 0 ]]
