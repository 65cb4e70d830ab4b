// SPDX-License-Identifier: BSD-3-Clause
// A host that checks a mesh before it writes it: compile time of check().
#include <gridquill.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

// Builds one unit cube hexahedron with the value 300 at each of its eight corners, prints a line
// for each problem in the report, and writes cube.vtu when the report passes; otherwise it returns
// 1.
int main() {
    const std::vector<std::array<double, 3>> points = {
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<std::int64_t> connectivity = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<std::int64_t> offsets = {8};
    const std::vector<std::uint8_t> types = {12};
    const std::vector<double> temperature(8, 300.0);
    const gridquill::Mesh mesh{points, connectivity, offsets, types};
    const gridquill::Report report =
        gridquill::check(mesh, {{"T", temperature, gridquill::Attribute::Scalars}});
    for (const gridquill::Problem& problem : report) std::puts(gridquill::describe(problem).c_str());
    // The decision rests on passes(), not on whether the loop above printed anything.
    if (!report.passes()) return 1;
    gridquill::writeVtu("cube.vtu", mesh, {{"T", temperature, gridquill::Attribute::Scalars}});
    return 0;
}
