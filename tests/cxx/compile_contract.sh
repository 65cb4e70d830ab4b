#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# What the C++ interface refuses at compile time: results dropped on the
# floor, borrowing from a temporary that owns its values, element types
# that are no numbers, points without 3 coordinates, copies of records, and
# the rules' own types (the face maps the C report and never includes them);
# each refused with a message that says why. Each case is a few lines against the header that must
# fail with the diagnostic named; the control case must compile cleanly.
#   compile_contract.sh <c++ compiler> <include dir>
set -euo pipefail
cxx=$1 include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | diagnostic (extended regex; empty: must compile) | body
cases=(
  'control||(void)gq::DataArray::text(v, "T"); auto a = gq::DataArray::appended(v, "T"); piece.addPointData(std::move(a)); piece.addPointData(gq::DataArray::appended(std::vector<double>(3), "U")); (void)gq::DataArray::appended(HostView{v.data(), v.size()}, "V");'
  'a discarded array|nodiscard|gq::DataArray::text(v, "T");'
  'a released record dropped|nodiscard|gq::DataArray a = gq::DataArray::text(v, "T"); a.release();'
  'a discarded check|nodiscard|gq::check(gq::Mesh{v, v, v, v});'
  'a temporary std::array borrowed|this temporary owns them|(void)gq::DataArray::appended(std::array<double, 3>{1, 2, 3}, "T");'
  'a const std::vector returned by a function borrowed|this temporary owns them|(void)gq::DataArray::appended(makeConst(), "T");'
  'a const std::vector moved in|this temporary owns them|const std::vector<double> kept(3); (void)gq::DataArray::appended(std::move(kept), "T");'
  'plain char as numbers|plain char is not a number type|(void)gq::DataArray::text(c, "T");'
  'bool as numbers|bool is not an element type|std::vector<std::uint8_t> f(2); const bool* b = reinterpret_cast<const bool*>(f.data()); (void)gq::DataArray::text(gq::ArrayView(b, 2), "T");'
  'wchar_t as numbers|character types|std::wstring w = L"ab"; (void)gq::DataArray::appended(w, "T");'
  'long double as numbers|an element is one of the ten types|std::vector<long double> l(3); (void)gq::DataArray::text(l, "T");'
  'plain char inside a tuple|plain char is not a number type|std::vector<std::array<char, 3>> t(2); (void)gq::DataArray::text(t, "T");'
  'points of 2 coordinates|points have 3 coordinates|std::vector<std::array<double, 2>> p(4); gq::writeVtu("x.vtu", {p, v, v, v});'
  'points of 2 coordinates checked|points have 3 coordinates|std::vector<std::array<float, 2>> p(4); (void)gq::check({p, v, v, v});'
  'a copied array|deleted|gq::DataArray a = gq::DataArray::text(v, "T"); gq::DataArray b = a; (void)b;'
  'a copied piece|deleted|gq::Piece other = piece; (void)other;'
  'an array given to a piece without a move|deleted|gq::DataArray a = gq::DataArray::text(v, "T"); piece.setPoints(a);'
  'the rules apart from the face|rules|gridquill::rules::Severity s{}; (void)s;'
)

failures=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  rest=${entry#*|}
  body=${rest##*|}
  expected=${rest%|*}
  [[ $rest == *'|'* ]] || expected=''
  cat >"$work/case.cpp" <<CPP
#include <gridquill.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gq = gridquill;

// A view type of a host, that says it borrows.
struct HostView {
    const double* values;
    std::size_t count;
    const double* data() const { return values; }
    std::size_t size() const { return count; }
};
template <>
inline constexpr bool gq::isBorrowedRange<HostView> = true;

const std::vector<double> makeConst();

void use(std::vector<double>& v, std::vector<char>& c, gq::Piece& piece) {
    (void)v, (void)c, (void)piece;
    $body
}
CPP
  if "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$include" "$work/case.cpp" \
      >"$work/log" 2>&1; then
    if [[ -n $expected ]]; then
      echo "FAIL: $name: compiles, but must not"
      failures=$((failures + 1))
    else
      echo "ok: $name compiles"
    fi
  elif [[ -z $expected ]]; then
    echo "FAIL: $name: does not compile:"
    cat "$work/log"
    failures=$((failures + 1))
  elif grep -Eq "$expected" "$work/log"; then
    echo "ok: $name refused ($(grep -Eo "$expected" "$work/log" | head -1))"
  else
    echo "FAIL: $name: refused, but not for '$expected':"
    cat "$work/log"
    failures=$((failures + 1))
  fi
done
# A std::span is a contiguous range like the others, where the standard
# has one.
cat >"$work/span.cpp" <<'CPP'
#include <gridquill.hpp>

#include <array>
#include <span>

int main() {
    std::array<std::array<float, 3>, 4> values{};
    const gridquill::ArrayView view = std::span<const std::array<float, 3>>(values);
    // A span is a view: its rvalue is borrowed, like an lvalue.
    (void)gridquill::DataArray::appended(std::span<const std::array<float, 3>>(values), "V");
    static_assert(gridquill::dataTypeOf<std::array<float, 3>> == gridquill::DataType::Float32);
    return view.size() == 12 && view.components() == 3 ? 0 : 1;
}
CPP
if echo 'int main() {}' | "$cxx" -std=c++20 -x c++ -fsyntax-only - 2>/dev/null &&
    echo '#include <span>' | "$cxx" -std=c++20 -x c++ -fsyntax-only - 2>/dev/null; then
  if "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$include" "$work/span.cpp" \
      >"$work/log" 2>&1; then
    echo "ok: a std::span is taken (C++20)"
  else
    echo "FAIL: a std::span is not taken:"
    cat "$work/log"
    failures=$((failures + 1))
  fi
else
  echo "skipped: the compiler has no C++20 std::span"
fi
[[ $failures -eq 0 ]]
