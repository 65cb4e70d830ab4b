// SPDX-License-Identifier: BSD-3-Clause
// The two halves of a write apart: building the tree of a document with
// many arrays, and printing a built tree to a file. Output goes to
// $GRIDQUILL_BENCH_DIR (default /dev/shm) so that a disk does not hide the
// library's own cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gridquill.h"
#include "vtk/grid_writer.h"
#include "xml/xml_save.h"

namespace gq = gridquill;

namespace {

std::string outputPath(const char* name) {
    const char* dir = std::getenv("GRIDQUILL_BENCH_DIR");
    std::string path = dir != nullptr && *dir != '\0' ? dir : "/dev/shm";
    return path + "/gridquill-" + std::to_string(::getpid()) + "-" + name;
}

void check(bool ok) {
    if (ok) return;
    const char* message = nullptr;
    getLastErrorMessage(&message);
    throw std::runtime_error(message != nullptr ? message : "gridquill call failed");
}

// One piece whose point and cell data hold `arrayCount` arrays each, as a
// solver that writes every field it has would. `valuesPerArray` values per
// array; text arrays or borrowed ones.
class ManyArrays {
public:
    ManyArrays(std::int64_t arrayCount, std::int64_t valuesPerArray, bool text)
        : values_(static_cast<std::size_t>(valuesPerArray)) {
        for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = 0.25 * static_cast<double>(i);
        check(createPiece(&piece_));
        check(setPieceNrPoints(piece_, static_cast<std::uint64_t>(valuesPerArray)));
        check(setPieceNrCells(piece_, static_cast<std::uint64_t>(valuesPerArray)));
        check(setPiecePointDataArray(piece_, make("points", text)));
        check(setPieceCellsConnectivityDataArray(piece_, make("connectivity", text)));
        check(setPieceCellsOffsetDataArray(piece_, make("offsets", text)));
        check(setPieceCellsTypesDataArray(piece_, make("types", text)));
        for (std::int64_t i = 0; i < arrayCount; ++i) {
            const std::string name = "field" + std::to_string(i);
            check(addPiecePointResultDataArray(piece_, make(("p_" + name).c_str(), text)));
            check(addPieceCellResultDataArray(piece_, make(("c_" + name).c_str(), text)));
        }
    }
    ~ManyArrays() {
        deletePiece(piece_);
        for (GqDataArray* array : arrays_) deleteDataArray(array);
    }
    ManyArrays(const ManyArrays&) = delete;
    ManyArrays& operator=(const ManyArrays&) = delete;

    const gq::model::Piece* const* pieces() const { return &piece_; }
    std::size_t arrayCount() const { return arrays_.size(); }

private:
    GqDataArray* make(const char* name, bool text) {
        GqDataArray* array = nullptr;
        const std::int32_t role = arrays_.size() % 2 ? GQ_DATA_ATTRIBUTE_SCALARS : GQ_DATA_ATTRIBUTE_VECTORS;
        if (text) {
            check(createTextDataArray(values_.data(), values_.size(), name, GQ_DATA_TYPE_FLOAT64,
                                      role, 1, &array));
        } else {
            check(createAppendedDataArray(values_.data(), values_.size(), name,
                                          GQ_DATA_TYPE_FLOAT64, role, 1, &array));
        }
        arrays_.push_back(array);
        return array;
    }

    std::vector<double> values_;
    std::vector<GqDataArray*> arrays_;
    GqPiece* piece_ = nullptr;
};

// Arrays per second of building the tree, without printing it.
void BM_BuildTree(benchmark::State& state) {
    const ManyArrays mesh(state.range(0), 16, state.range(1) != 0);
    for (auto _ : state) {
        auto document = std::make_unique<gq::xml::XmlDocument>();
        benchmark::DoNotOptimize(
            gq::vtk::buildVtuDocument(*document, mesh.pieces(), 1, GQ_BYTE_ORDER_LITTLE_ENDIAN));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mesh.arrayCount()));
}
BENCHMARK(BM_BuildTree)
    ->ArgNames({"arrays", "text"})
    ->Args({10, 1})
    ->Args({1000, 1})
    ->Args({10, 0})
    ->Args({1000, 0});

// Bytes per second of printing one built tree to a file: many small arrays
// test the printer's per-node cost, few large borrowed ones the streaming
// of the appended block.
void BM_PrintToFile(benchmark::State& state) {
    const ManyArrays mesh(state.range(0), state.range(1), state.range(2) != 0);
    auto document = std::make_unique<gq::xml::XmlDocument>();
    gq::vtk::buildVtuDocument(*document, mesh.pieces(), 1, GQ_BYTE_ORDER_LITTLE_ENDIAN);
    const std::string path = outputPath("print.vtu");
    for (auto _ : state) gq::xml::saveXmlDocument(*document, path.c_str());
    const std::int64_t fileBytes = [&] {
        FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fclose(file);
        return static_cast<std::int64_t>(size);
    }();
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * fileBytes);
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
}
BENCHMARK(BM_PrintToFile)
    ->ArgNames({"arrays", "values", "text"})
    ->Args({1000, 16, 1})
    ->Args({1000, 16, 0})
    ->Args({4, 1 << 20, 1})
    ->Args({4, 1 << 20, 0})
    ->Unit(benchmark::kMicrosecond);

// The fixed cost of one save, which a small file shows best: a document of
// a few hundred bytes written again and again over the file it left.
void BM_SaveSmallFile(benchmark::State& state) {
    const ManyArrays mesh(1, 4, true);
    auto document = std::make_unique<gq::xml::XmlDocument>();
    gq::vtk::buildVtuDocument(*document, mesh.pieces(), 1, GQ_BYTE_ORDER_LITTLE_ENDIAN);
    const std::string path = outputPath("small.vtu");
    for (auto _ : state) gq::xml::saveXmlDocument(*document, path.c_str());
    ::unlink(path.c_str());
}
BENCHMARK(BM_SaveSmallFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
