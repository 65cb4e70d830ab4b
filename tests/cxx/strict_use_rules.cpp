// SPDX-License-Identifier: BSD-3-Clause
// Compiled, never run, by strict_headers.sh: instantiates the checks of
// gridquill_rules.hpp over every value type, so that warnings inside them
// reach a strict host.
#include <gridquill_rules.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace rules = gridquill::rules;

// Builds a piece by hand in the rules' own types, with fields of several value types, and runs the
// full check on it. The arrays are views made from a pointer and a length, so the vectors behind
// them are kept as locals that last until main returns. The result is turned into text and an exit
// code, which brings the reporting functions into the build too.
int main() {
    const std::vector<double> xyz(24, 0.0);
    const std::vector<std::int64_t> ids = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<std::int64_t> ends = {8};
    const std::vector<std::uint8_t> kinds = {12};
    rules::Piece piece;
    piece.numberOfPoints = 8;
    piece.numberOfCells = 1;
    // Three components per point: 24 values make the eight points declared above.
    piece.points = rules::Array{"points", rules::view(xyz.data(), xyz.size()), 3};
    piece.connectivity = rules::Array{"connectivity", rules::view(ids.data(), ids.size())};
    piece.offsets = rules::Array{"offsets", rules::view(ends.data(), ends.size())};
    piece.types = rules::Array{"types", rules::view(kinds.data(), kinds.size())};
    // One field of each type: the checker's readers are templates per type.
    const std::vector<std::int8_t> i8(8);
    const std::vector<std::uint16_t> u16(8);
    const std::vector<std::int32_t> i32(8);
    const std::vector<std::uint64_t> u64(8);
    const std::vector<float> f32(8);
    piece.pointData.arrays.push_back({"a", rules::view(i8.data(), i8.size()), 1, rules::Role::Scalars});
    piece.pointData.arrays.push_back({"b", rules::view(u16.data(), u16.size())});
    piece.pointData.arrays.push_back({"c", rules::view(i32.data(), i32.size())});
    piece.pointData.arrays.push_back({"d", rules::view(u64.data(), u64.size())});
    piece.pointData.arrays.push_back({"e", rules::view(f32.data(), f32.size()), 1, rules::Role::None, true});
    const std::vector<double> perCell = {1.5};
    // One value, to match the single cell.
    piece.cellData.arrays.push_back({"f", rules::view(perCell.data(), perCell.size()), 1, rules::Role::Vectors, true});
    // Computed from the arrays present at this moment, so it has to follow the last push_back into
    // pointData.
    piece.pointData.roles = rules::joinRoles(piece.pointData.arrays);
    rules::Options options;
    options.namesWrittenAsGiven = true;
    // The same piece twice, so that the comparisons between pieces have two to work on.
    const rules::Report report = rules::check({piece, piece}, options);
    for (const rules::Problem& p : report.problems) std::puts(rules::describe(p).c_str());
    return report.passes() ? 0 : 1;
}
