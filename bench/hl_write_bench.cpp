// SPDX-License-Identifier: BSD-3-Clause
// The one-call write (gqhlWriteVtu, its checks included) against the plain
// record calls of the same mesh, appended and text, at 1e4, 1e5, 1e6 and 1e7
// cells: a block of n^3 hexahedra as in whole_write (n = 22, 46, 100, 215),
// written to $GRIDQUILL_BENCH_DIR (default /dev/shm). BM_Check is gqhlCheck
// alone, which reads what the write's checks read; BM_CheckForWrite the
// write's checks alone (gqhlCheckForWrite); BM_OneCallCellsUnchanged the
// one-call write of a host that says its cells are the last write's
// (GQHL_CELLS_UNCHANGED), as a series of fixed cells writes its steps.
//   build-bench/bench/hl_write_bench --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).
#include <benchmark/benchmark.h>

#include <gridquill.h>
#include <gridquill_hl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// `mesh` and the two field vectors hold bare pointers into the other vectors. They stay good only
// while those vectors are neither resized nor destroyed, and a copy of a Block would still point
// into the one it was copied from.
struct Block {
    std::vector<double> xyz, scalar, vector;
    std::vector<std::int64_t> ids, ends;
    std::vector<std::uint8_t> kinds;
    std::vector<std::int32_t> cellIds;
    std::vector<GqhlField> pointFields, cellFields;
    GqhlMesh mesh{};

    explicit Block(std::int64_t n) {
        const std::int64_t m = n + 1;
        for (std::int64_t z = 0; z < m; ++z) {
            for (std::int64_t y = 0; y < m; ++y) {
                for (std::int64_t x = 0; x < m; ++x) {
                    // Points are appended with x fastest, then y, then z; `id` below relies on
                    // this order.
                    xyz.insert(xyz.end(), {0.1 * x, 0.1 * y, 0.1 * z});
                    scalar.push_back(0.001 * static_cast<double>(x + y + z));
                    vector.insert(vector.end(), {1.0 * x, -0.5 * y, 0.25 * z});
                }
            }
        }
        // The number of the point at a grid position, the reverse of the fill order above. With n
        // = 22, m is 23 and id(1, 2, 3) = (3 * 23 + 2) * 23 + 1 = 1634.
        auto id = [m](std::int64_t x, std::int64_t y, std::int64_t z) { return (z * m + y) * m + x; };
        for (std::int64_t z = 0; z < n; ++z) {
            for (std::int64_t y = 0; y < n; ++y) {
                for (std::int64_t x = 0; x < n; ++x) {
                    // Lower face first, then the upper one, both in the same turning sense, as VTK
                    // orders the corners of a hexahedron.
                    ids.insert(ids.end(), {id(x, y, z), id(x + 1, y, z), id(x + 1, y + 1, z),
                                           id(x, y + 1, z), id(x, y, z + 1), id(x + 1, y, z + 1),
                                           id(x + 1, y + 1, z + 1), id(x, y + 1, z + 1)});
                    // Taken after the cell's eight ids are in, so it is the end of the cell: 8,
                    // 16, 24 and so on. Before the insert it would be the start, which is not what
                    // VTK offsets mean.
                    ends.push_back(static_cast<std::int64_t>(ids.size()));
                    kinds.push_back(12);
                    // The size before the push is the cell's own index, so the values run 0, 1, 2
                    // up to nrCells - 1.
                    cellIds.push_back(static_cast<std::int32_t>(cellIds.size()));
                }
            }
        }
        // Has to come after the loops: a growing vector moves its storage, and a data pointer
        // taken earlier would be left dangling.
        pointFields = {
            {"scalar", {scalar.data(), scalar.size(), GQ_DATA_TYPE_FLOAT64, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0},
            {"vector", {vector.data(), vector.size(), GQ_DATA_TYPE_FLOAT64, 3}, GQ_DATA_ATTRIBUTE_VECTORS, 0}};
        cellFields = {{"cell", {cellIds.data(), cellIds.size(), GQ_DATA_TYPE_INT32, 1}, 0, 0}};
        // For n = 22 this is 23 * 23 * 23 = 12167 points, and 22 * 22 * 22 = 10648 cells on the
        // next line.
        mesh.nrPoints = static_cast<std::uint64_t>(m * m * m);
        mesh.nrCells = static_cast<std::uint64_t>(n * n * n);
        mesh.points = {xyz.data(), xyz.size(), GQ_DATA_TYPE_FLOAT64, 3};
        mesh.connectivity = {ids.data(), ids.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.offsets = {ends.data(), ends.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.types = {kinds.data(), kinds.size(), GQ_DATA_TYPE_UINT8, 1};
        mesh.pointFields = pointFields.data();
        mesh.nrPointFields = pointFields.size();
        mesh.cellFields = cellFields.data();
        mesh.nrCellFields = cellFields.size();
    }
};

// Made at first use: a run filtered to the small sizes never holds the
// 1e7-cell block (some 1.3 GB).
const Block& block(std::int64_t n) {
    // Each size has a static of its own, built when its case is first reached and then kept until
    // the program ends, so later benchmarks of that size do not pay for building it. An n without
    // a case gets the block of 100, so a new size in `sizes` needs a case here too.
    switch (n) {
        case 22: { static const Block b(22); return b; }
        case 46: { static const Block b(46); return b; }
        case 215: { static const Block b(215); return b; }
        default: { static const Block b(100); return b; }
    }
}

std::string outFile() {
    // An unset variable and an empty one both fall back to /dev/shm. The name is the same for each
    // benchmark here, so they write over one another's file, and each of them removes it when its
    // loop is done.
    const char* dir = std::getenv("GRIDQUILL_BENCH_DIR");
    return std::string(dir && *dir ? dir : "/dev/shm") + "/gridquill-hl-bench.vtu";
}

// The record calls a host makes by hand for the same file.
bool writeByRecords(const GqhlMesh& m, bool text, const char* file) {
    // Turns an array description of the mesh into a record, passing on its data pointer, size and
    // type; only the create call differs between text and appended.
    auto make = [text](const GqhlArray& a, const char* name, std::int32_t attribute,
                       std::int32_t components) {
        GqDataArray* made = nullptr;
        if (text) {
            createTextDataArray(a.data, a.size, name, a.type, attribute, components, &made);
        } else {
            createAppendedDataArray(a.data, a.size, name, a.type, attribute, components, &made);
        }
        return made;
    };
    // The positions matter: entries 0 to 3 are picked by index for the piece below. The field
    // arrays are pushed behind them, so that the one loop at the end deletes them all.
    std::vector<GqDataArray*> arrays = {make(m.points, "points", 0, 3),
                                        make(m.connectivity, "connectivity", 0, 1),
                                        make(m.offsets, "offsets", 0, 1), make(m.types, "types", 0, 1)};
    GqPiece* piece = nullptr;
    createPiece(&piece);
    setPieceNrPoints(piece, m.nrPoints);
    setPieceNrCells(piece, m.nrCells);
    setPiecePointDataArray(piece, arrays[0]);
    setPieceCellsConnectivityDataArray(piece, arrays[1]);
    setPieceCellsOffsetDataArray(piece, arrays[2]);
    setPieceCellsTypesDataArray(piece, arrays[3]);
    // Point fields first, then cell fields, each in the order of the mesh.
    for (std::uint64_t i = 0; i < m.nrPointFields; ++i) {
        const GqhlField& f = m.pointFields[i];
        arrays.push_back(make(f.values, f.name, f.attribute, f.values.components));
        addPiecePointResultDataArray(piece, arrays.back());
    }
    for (std::uint64_t i = 0; i < m.nrCellFields; ++i) {
        const GqhlField& f = m.cellFields[i];
        arrays.push_back(make(f.values, f.name, f.attribute, f.values.components));
        addPieceCellResultDataArray(piece, arrays.back());
    }
    // The result is kept so that the piece and the arrays can be deleted before returning, whether
    // or not the write succeeded. Making and deleting the records is part of each timed iteration,
    // as it is part of the one-call write's job.
    const bool ok = writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, file);
    deletePiece(piece);
    for (GqDataArray* a : arrays) deleteDataArray(a);
    return ok;
}

// Puts the true cell count beside the times, since the benchmark's name shows only n.
void report(benchmark::State& state, const Block& b) {
    state.counters["cells"] = static_cast<double>(b.mesh.nrCells);
}

// The block is fetched before the loop, so building it on first use stays out of the measured
// time; the removal of the file after the loop does too.
void BM_Records(benchmark::State& state) {
    const Block& b = block(state.range(0));
    const std::string file = outFile();
    for (auto _ : state) {
        if (!writeByRecords(b.mesh, state.range(1) == 1, file.c_str())) state.SkipWithError("write");
    }
    report(state, b);
    std::remove(file.c_str());
}

void BM_OneCall(benchmark::State& state) {
    const Block& b = block(state.range(0));
    const std::string file = outFile();
    // The second argument is used directly as the format, so the 0 and 1 in `sizes` have to agree
    // with the GQHL_FORMAT values.
    const GqhlWriteOptions options{static_cast<std::int32_t>(state.range(1)), GQ_BYTE_ORDER_LITTLE_ENDIAN};
    for (auto _ : state) {
        if (!gqhlWriteVtu(file.c_str(), &b.mesh, 1, &options)) state.SkipWithError("write");
    }
    report(state, b);
    std::remove(file.c_str());
}

// What the flag says is true here because `block` hands back the same const object each time:
// neither the cell arrays nor their addresses change between iterations.
void BM_OneCallCellsUnchanged(benchmark::State& state) {
    const Block& b = block(state.range(0));
    const std::string file = outFile();
    // The flag is or-ed into the format field, so one integer carries both the format and the
    // statement about the cells.
    const GqhlWriteOptions options{static_cast<std::int32_t>(state.range(1)) | GQHL_CELLS_UNCHANGED,
                                   GQ_BYTE_ORDER_LITTLE_ENDIAN};
    // The cells' one full check, as a series' first step makes it.
    if (!gqhlCheckForWrite(&b.mesh, 1, &options)) state.SkipWithError("check");
    for (auto _ : state) {
        if (!gqhlWriteVtu(file.c_str(), &b.mesh, 1, &options)) state.SkipWithError("write");
    }
    report(state, b);
    std::remove(file.c_str());
}

// A report is made and freed in each iteration, so its allocation is part of the time shown. No
// file is written.
void BM_Check(benchmark::State& state) {
    const Block& b = block(state.range(0));
    const GqhlWriteOptions options{static_cast<std::int32_t>(state.range(1)), GQ_BYTE_ORDER_LITTLE_ENDIAN};
    for (auto _ : state) {
        GqhlReport* r = nullptr;
        gqhlCheck(&b.mesh, 1, &options, &r);
        gqhlReportFree(r);
    }
    report(state, b);
}

// The checks of the write alone (what gqhlWriteVtu runs before its records).
void BM_CheckForWrite(benchmark::State& state) {
    const Block& b = block(state.range(0));
    const GqhlWriteOptions options{static_cast<std::int32_t>(state.range(1)), GQ_BYTE_ORDER_LITTLE_ENDIAN};
    for (auto _ : state) {
        if (!gqhlCheckForWrite(&b.mesh, 1, &options)) state.SkipWithError("check");
    }
    report(state, b);
}

// Arguments: n (22: 10648 cells, 46: 97336, 100: 1e6, 215: 9.9e6), format
// (0 appended, 1 text).
void sizes(benchmark::internal::Benchmark* b) {
    // Wall time, because the CPU time of the main thread would leave out work done on other
    // threads and time spent waiting for the file.
    b->ArgNames({"n", "text"})->Unit(benchmark::kMillisecond)->UseRealTime();
    // Four sizes in two formats make eight runs of each benchmark below. All five share the list,
    // so their rows can be compared by n and text.
    for (std::int64_t n : {22, 46, 100, 215}) {
        for (std::int64_t text : {0, 1}) b->Args({n, text});
    }
}

BENCHMARK(BM_Records)->Apply(sizes);
BENCHMARK(BM_OneCall)->Apply(sizes);
BENCHMARK(BM_OneCallCellsUnchanged)->Apply(sizes);
BENCHMARK(BM_Check)->Apply(sizes);
BENCHMARK(BM_CheckForWrite)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
