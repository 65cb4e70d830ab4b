// SPDX-License-Identifier: BSD-3-Clause
// Compiled, never run, by strict_headers.sh: uses every template and
// inline function of gridquill.hpp, so that warnings inside them reach a
// strict host.
#include <gridquill.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace gq = gridquill;

// Exercises the C++ face with many value types, containers and options, so that the compiler has
// to instantiate the code behind them. It starts with meshes and fields passed straight to check
// and writeVtu, goes on to a Piece assembled from DataArrays and a .pvd written from items, and
// ends with a TimeSeries that is resumed and closed. The values matter little beyond their types,
// but the sizes agree with one cell of eight points.
int main() {
    // Two layouts of the same eight points: eight triples of double here, and 8 x 3 = 24 loose
    // floats below.
    const std::vector<std::array<double, 3>> points(8);
    const std::vector<float> flat(24);
    const std::vector<std::int64_t> connectivity = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::array<std::int32_t, 1> offsets = {8};
    const std::uint8_t types[1] = {12};
    const std::vector<std::int8_t> i8(8);
    const std::vector<std::uint16_t> u16(8);
    const std::vector<std::uint32_t> u32(8);
    const std::vector<std::uint64_t> u64(8);
    const std::vector<std::array<std::array<double, 3>, 3>> tensors(8);
    const std::string name = "s";
    const std::string_view view = "v";
    const gq::Mesh mesh{points, connectivity, offsets, types};
    const gq::Mesh flatMesh{flat, connectivity, offsets, types};
    // Names arrive as a literal, a std::string and a std::string_view, with and without an
    // attribute, to reach each way of building a field.
    const gq::Fields pointFields = {{"a", i8, gq::Attribute::Scalars},
                                    {name, u16},
                                    {view, u32},
                                    {"d", u64},
                                    {"t", tensors, gq::Attribute::Tensors}};
    const gq::WriteOptions text{gq::Format::Text, gq::ByteOrder::BigEndian};
    const gq::Report report = gq::check(mesh, pointFields, {}, text);
    for (const gq::Problem& problem : report) std::puts(gq::describe(problem).c_str());
    std::printf("%zu %zu %d\n", report.errors(), report.warnings(), report.passes(true));
    // The temporary vector lives until the end of this statement, and so through the whole write.
    gq::writeVtu("a.vtu", flatMesh, pointFields, {{"c", std::vector<double>{1.0}}});

    std::vector<double> owned(8);
    gq::Piece piece(8, 1);
    // The setters are fed both a DataArray and a shared pointer to one, and addPointData an array
    // built from a moved vector, so that the overloads are all compiled.
    piece.setPoints(gq::DataArray::appended(points, "points"))
        .setConnectivity(gq::DataArray::text(connectivity, "connectivity"))
        .setOffsets(std::make_shared<const gq::DataArray>(gq::DataArray::appended(offsets, "offsets")))
        .setTypes(gq::DataArray::text(gq::ArrayView(types, 1), "types"))
        .addPointData(gq::DataArray::appended(std::move(owned), view, gq::Attribute::Scalars, 1))
        .addCellData(gq::DataArray::text(std::vector<double>{2.0}, name));
    gq::writeVtu("b.vtu", piece);
    // Pieces go in as a list of pointers here and as a vector of pieces below.
    gq::writeVtu("c.vtu", {&piece, &piece}, gq::ByteOrder::BigEndian);
    std::vector<gq::Piece> pieces;
    // The piece is moved from here on; later calls use pieces[0].
    pieces.push_back(std::move(piece));
    gq::writeVtu("d.vtu", pieces);
    std::vector<gq::PvdItem> items;
    items.emplace_back(0.5, 0, "b.vtu");
    gq::writePvd("e.pvd", items);
    std::printf("%f %d\n", static_cast<double>(items[0].timestep()), items[0].part());

    gq::TimeSeries series("f.pvd", text);
    series.write(0.0, mesh, pointFields, {}, 1);
    series.write(1.0, pieces[0], 2);
    (void)series.writeFile(2.0, mesh);
    (void)series.writeFile(3.0, pieces[0]);
    series.add(3.0, series.fileName(3.0, 1), 1);
    series.flush();
    for (const gq::SeriesEntry& entry : series.entries()) {
        std::printf("%f %d %s\n", entry.time, entry.part, entry.file.string().c_str());
    }
    std::printf("%zu\n", series.steps());
    gq::TimeSeries resumed = gq::TimeSeries::resume(series.path(), 2.0);
    // Move assignment onto a series that has not been closed.
    series = std::move(resumed);
    series.close();
    return 0;
}
