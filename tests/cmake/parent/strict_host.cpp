// SPDX-License-Identifier: BSD-3-Clause
// The parent's C++ code of gridquill.hpp, compiled with the parent's strict
// warnings as errors: gridquill's headers come in as system headers, and a
// check and a write go through gridquill::cxx.
#include <gridquill.hpp>

#include <array>
#include <cstdint>
#include <vector>

int strictHost(const char* file);

int strictHost(const char* file) {
    const std::vector<std::array<double, 3>> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::array<std::int32_t, 4> connectivity{0, 1, 2, 3};
    const std::array<std::int32_t, 1> offsets{4};
    const std::array<std::uint8_t, 1> types{10};
    const gridquill::Mesh mesh{points, connectivity, offsets, types};
    if (!gridquill::check(mesh).passes(true)) return 1;
    gridquill::writeVtu(file, mesh);
    return 0;
}
