// SPDX-License-Identifier: BSD-3-Clause
// A host that only writes: compile time of the one-call write.
#include <gridquill.hpp>

#include <array>
#include <cstdint>
#include <vector>

// Hands one unit cube hexahedron, with the value 300 at each of its eight points, straight to
// writeVtu.
int main() {
    const std::vector<std::array<double, 3>> points = {
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<std::int64_t> connectivity = {0, 1, 2, 3, 4, 5, 6, 7};
    // Each offset is where a cell's ids end, so one cell of eight ids has 8.
    const std::vector<std::int64_t> offsets = {8};
    const std::vector<std::uint8_t> types = {12};
    const std::vector<double> temperature(8, 300.0);
    gridquill::writeVtu("cube.vtu", {points, connectivity, offsets, types},
                        {{"T", temperature, gridquill::Attribute::Scalars}});
    return 0;
}
