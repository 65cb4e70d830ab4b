// SPDX-License-Identifier: BSD-3-Clause
// The C++ face of the MPI companion on however many ranks mpirun starts:
// gridquill::mpi::writeVtu gives the bytes of gridquill::writeVtu of every
// rank's piece from one process, a failure throws on every rank, and the
// series lists one file per step.
//   cxx_test <scratch directory>
#include <gridquill_mpi.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "mpi_check.h"

namespace {

int rank = 0, ranks = 1;

// The checks of this rank (set up in main, after MPI_Init).
gridquill::test::MpiCheck* check = nullptr;

void expect(bool ok, const std::string& what) { check->expect(ok, what); }
using gridquill::test::contents;

// Rank r's mesh: r + 1 triangles in a row (rank 1 has none: no piece).
struct Row {
    std::vector<double> points;
    std::vector<std::int64_t> connectivity, offsets;
    std::vector<std::uint8_t> types;
    std::vector<float> t;
    explicit Row(int r) {
        const int cells = r == 1 ? 0 : r + 1;
        for (int i = 0; i < cells + 2; ++i) {
            points.insert(points.end(), {double(i), double(i % 2), double(r)});
            t.push_back(float(r) + 0.5f * float(i));
        }
        for (int i = 0; i < cells; ++i) {
            connectivity.insert(connectivity.end(), {i, i + 1, i + 2});
            offsets.push_back(3 * (i + 1));
            types.push_back(5);
        }
        if (cells == 0) points.clear(), t.clear();
    }
    gridquill::Mesh mesh() const { return {points, connectivity, offsets, types}; }
};

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    gridquill::test::MpiCheck checks;
    check = &checks;
    rank = checks.rank;
    ranks = checks.ranks;
    const std::string dir = argc > 1 ? argv[1] : ".";
    const Row mine(rank);
    const std::string file = dir + "/cxx.vtu";
    for (auto format : {gridquill::Format::Appended, gridquill::Format::Text}) {
        const gridquill::WriteOptions options{format, gridquill::ByteOrder::BigEndian};
        try {
            gridquill::mpi::writeVtu(MPI_COMM_WORLD, file, mine.mesh(), {{"T", mine.t}}, {}, options);
        } catch (const gridquill::error& e) {
            expect(false, std::string("writeVtu: ") + e.what());
        }
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank == 0) {
            // The pieces of every rank with cells, from this one process.
            std::vector<Row> rows;
            rows.reserve(static_cast<std::size_t>(ranks));
            std::vector<gridquill::Piece> pieces;
            for (int r = 0; r < ranks; ++r) {
                rows.emplace_back(r);
                if (rows.back().types.empty()) continue;
                const Row& row = rows.back();
                const bool text = format == gridquill::Format::Text;
                auto array = [text](gridquill::ArrayView values, const char* name, std::int32_t components) {
                    return text ? gridquill::DataArray::text(values, name, gridquill::Attribute::None, components)
                                : gridquill::DataArray::appended(values, name, gridquill::Attribute::None, components);
                };
                gridquill::Piece piece(row.points.size() / 3, row.types.size());
                piece.setPoints(array(row.points, "points", 3))
                    .setConnectivity(array(row.connectivity, "connectivity", 1))
                    .setOffsets(array(row.offsets, "offsets", 1))
                    .setTypes(array(row.types, "types", 1))
                    .addPointData(array(row.t, "T", 1));
                pieces.push_back(std::move(piece));
            }
            if (!pieces.empty()) {
                gridquill::writeVtu(dir + "/serial.vtu", pieces, gridquill::ByteOrder::BigEndian);
                expect(contents(file) == contents(dir + "/serial.vtu"), "the collective file equals the serial one");
            }
        }
        MPI_Barrier(MPI_COMM_WORLD);
    }
    // Another name on the last rank: every rank throws.
    bool threw = false;
    try {
        gridquill::mpi::writeVtu(MPI_COMM_WORLD, rank == ranks - 1 && ranks > 1 ? dir + "/x.vtu" : file,
                                 mine.mesh());
    } catch (const gridquill::error& e) {
        threw = std::string(e.what()).find("differs from rank 0's") != std::string::npos;
    }
    expect(threw == (ranks > 1), "a rank with another name makes every rank throw");

    {
        gridquill::mpi::TimeSeries series(MPI_COMM_WORLD, dir + "/flow.pvd", {1});
        series.write(0.0, mine.mesh(), {{"T", mine.t}});
        series.write(0.5, mine.mesh(), {{"T", mine.t}});
        series.close();
        // The entries stay readable after close, on rank 0 which lists them.
        const std::vector<gridquill::SeriesEntry> listed = series.entries();
        expect(rank == 0 ? listed.size() == 2 && listed[1].time == 0.5 && listed[1].part == 0 &&
                               listed[1].file == "flow-0001-0.vtu"
                         : listed.empty(),
               "the entries after close: " + std::to_string(listed.size()));
    }
    MPI_Barrier(MPI_COMM_WORLD);
    if (rank == 0) {
        const std::string pvd = contents(dir + "/flow.pvd");
        expect(pvd.find("timestep=\"0.500000\" part=\"0\" file=\"flow-0001-0.vtu\"") != std::string::npos,
               "the series lists its steps:\n" + pvd);
    }
    const int status = checks.finish("cxx_test");
    MPI_Finalize();
    return status;
}
