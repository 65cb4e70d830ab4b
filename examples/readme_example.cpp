// SPDX-License-Identifier: BSD-3-Clause
// Two hexahedra side by side, a temperature and a velocity per point and an
// id per cell: checked, written to example.vtu in one call, then a series
// of three steps in example.pvd, and once more piece by piece.
#include <gridquill.hpp>

#include <array>
#include <cstdint>
#include <iostream>
#include <vector>

int main() try {
    using gridquill::Attribute;
    std::vector<std::array<double, 3>> points, velocity;
    std::vector<double> temperature;
    for (int i = 0; i < 12; ++i) {            // x = i % 3, y = i / 3 % 2, z = i / 6
        const double x = i % 3, y = i / 3 % 2, z = i / 6;
        points.push_back({x, y, z});
        temperature.push_back(300.0 + 10.0 * x);
        velocity.push_back({1.0, 0.5 * z, 0.0});
    }
    const std::vector<std::int64_t> connectivity{0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10};
    const std::vector<std::int64_t> offsets{8, 16};
    const std::vector<std::uint8_t> types{12, 12};  // VTK_HEXAHEDRON
    const std::vector<std::int32_t> id{100, 101};

    // Views of the host's vectors: types and components from the elements.
    const gridquill::Mesh mesh{points, connectivity, offsets, types};
    const gridquill::Fields pointFields{{"T", temperature, Attribute::Scalars},
                                        {"U", velocity, Attribute::Vectors}};
    const gridquill::Fields cellFields{{"id", id, Attribute::Scalars}};

    // Optional: what readers would misread or crash on, before writing.
    for (const gridquill::Problem& problem : gridquill::check(mesh, pointFields, cellFields)) {
        std::cerr << gridquill::describe(problem) << "\n";
    }

    // One call; appended by default: raw bytes straight from the vectors.
    gridquill::writeVtu("example.vtu", mesh, pointFields, cellFields);

    // A time series: each step writes example-000N-0.vtu; example.pvd is
    // always a whole document, at most a second behind, and complete once
    // the series closes (here, when it goes at the end of main).
    gridquill::TimeSeries series("example.pvd");
    for (int step = 0; step < 3; ++step) {
        for (double& t : temperature) t += 5.0;
        series.write(0.5 * step, mesh, {{"T", temperature, Attribute::Scalars}});
    }

    // Full control, as with the C records: a piece owns the arrays moved
    // into it; text arrays copy now, appended ones borrow the vectors until
    // the last write that includes them has returned.
    gridquill::Piece piece(12, 2);
    piece.setPoints(gridquill::DataArray::appended(points, "points"))
        .setConnectivity(gridquill::DataArray::text(connectivity, "connectivity"))
        .setOffsets(gridquill::DataArray::text(offsets, "offsets"))
        .setTypes(gridquill::DataArray::text(types, "types"))
        .addPointData(gridquill::DataArray::text(temperature, "T", Attribute::Scalars))
        .addCellData(gridquill::DataArray::text(id, "id", Attribute::Scalars));
    gridquill::writeVtu("example-piece.vtu", piece, gridquill::ByteOrder::BigEndian);

    std::cout << "wrote example.vtu, example.pvd and example-piece.vtu\n";
    return 0;
} catch (const gridquill::error& e) {  // the library's message, as it says it
    std::cerr << "gridquill: " << e.what() << "\n";
    return 1;
}
