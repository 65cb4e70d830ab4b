// SPDX-License-Identifier: BSD-3-Clause
// Two hexahedra side by side, with a temperature and a velocity per point
// and an id per cell, held as a C++ host holds them, and the same mesh
// described for the C writer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "c_reference.h"
#include "gridquill.hpp"

namespace gridquill::testing {

struct Hexahedra {
    std::vector<std::array<double, 3>> points;
    std::vector<std::int64_t> connectivity{0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10};
    std::array<std::int64_t, 2> offsets{8, 16};
    std::uint8_t types[2] = {12, 12};
    std::vector<double> temperature;
    std::vector<std::array<float, 3>> velocity;
    std::vector<std::int32_t> id{100, 101};

    Hexahedra() {
        for (int i = 0; i < 12; ++i) {
            const double x = i % 3, y = i / 3 % 2, z = i / 6;
            points.push_back({x, y, z});
            temperature.push_back(300.0 + 10.0 * x + 0.125 * i);
            velocity.push_back({1.0f, 0.5f * static_cast<float>(z), -0.25f});
        }
    }

    Mesh mesh() const { return {points, connectivity, offsets, types}; }

    // The mesh for the C writer: all arrays in one form, the fields T and U
    // per point and id per cell, with the names the one-call write gives.
    CPiece c(bool appended) const {
        return {12,
                2,
                {points.data(), 36, "points", GQ_DATA_TYPE_FLOAT64, 0, 3, appended},
                {connectivity.data(), 16, "connectivity", GQ_DATA_TYPE_INT64, 0, 1, appended},
                {offsets.data(), 2, "offsets", GQ_DATA_TYPE_INT64, 0, 1, appended},
                {types, 2, "types", GQ_DATA_TYPE_UINT8, 0, 1, appended},
                {{temperature.data(), 12, "T", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1,
                  appended},
                 {velocity.data(), 36, "U", GQ_DATA_TYPE_FLOAT32, GQ_DATA_ATTRIBUTE_VECTORS, 3,
                  appended}},
                {{id.data(), 2, "id", GQ_DATA_TYPE_INT32, GQ_DATA_ATTRIBUTE_SCALARS, 1, appended}}};
    }
};

}  // namespace gridquill::testing
