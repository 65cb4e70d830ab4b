// SPDX-License-Identifier: BSD-3-Clause
/*
 * The memory an appended write adds, per face: the C record calls, the C++
 * records of gridquill.hpp, the C++ one-call write and gqhlWriteVtu, each
 * three times, so that a face's first call (its code pages, the high-level
 * library's helper threads) shows beside the later ones. The peak resident
 * size is reset through /proc/self/clear_refs before each write; what the
 * write added is VmHWM after it less VmRSS at the reset.
 *
 *   face_memory_bench [n] [first]
 *     n      cells per edge of the whole_write block (default 100)
 *     first  the way to start with (0 to 3), the others following in turn
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gridquill.hpp"
#include "gridquill_hl.h"

namespace {

// Finds the first line of /proc/self/status that starts with `field` and returns its number, or -1
// when no line does. The kernel writes a line such as "VmRSS:   1234 kB": substr(length + 1) drops
// the name and the colon, and stol skips the blanks and stops before the unit, which gives 1234.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) return std::stol(line.substr(length + 1));
    }
    return -1;
}

// Writing 5 to clear_refs makes the kernel lower VmHWM to the present resident size. VmRSS is read
// only after that, so the value returned is the level from which the next peak grows.
long resetPeak() {
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    return statusKiB("VmRSS");
}

// Built once in main and passed to `write` as const, so the four ways read the same vectors and
// differ only in what they allocate themselves.
struct Block {
    std::uint64_t nrPoints, nrCells;
    std::vector<double> points, scalar;
    std::vector<std::int64_t> connectivity, offsets;
    std::vector<std::uint8_t> types;

    // `side` counts the points along an edge, one more than the cells: n = 100 gives 101 * 101 *
    // 101 = 1030301 points and 1000000 cells.
    explicit Block(std::uint64_t n) {
        const std::uint64_t side = n + 1;
        nrPoints = side * side * side;
        nrCells = n * n * n;
        points.resize(3 * nrPoints);
        scalar.resize(nrPoints);
        // Takes the point number apart with x running fastest, then y, then z. For n = 2, side is
        // 3 and point 14 lies at x = 14 % 3 = 2, y = 14 / 3 % 3 = 1, z = 14 / 3 / 3 = 1. The
        // connectivity below numbers points in the same order, so the two must change together.
        for (std::uint64_t p = 0; p < nrPoints; ++p) {
            points[3 * p] = double(p % side);
            points[3 * p + 1] = double(p / side % side);
            points[3 * p + 2] = double(p / side / side);
            scalar[p] = points[3 * p] * 0.5;
        }
        connectivity.resize(8 * nrCells);
        offsets.resize(nrCells);
        types.assign(nrCells, 12);
        std::uint64_t c = 0;
        for (std::uint64_t k = 0; k < n; ++k)
            for (std::uint64_t j = 0; j < n; ++j)
                for (std::uint64_t i = 0; i < n; ++i, ++c) {
                    // The cell's corner with the lowest x, y and z. One step in y is `side` points
                    // away and one in z is side * side, so with side = 3 the cell i = 1, j = 0, k
                    // = 1 has base 1 + 3 * (0 + 3 * 1) = 10.
                    const auto base = static_cast<std::int64_t>(i + side * (j + side * k));
                    const auto dj = static_cast<std::int64_t>(side), dk = dj * dj;
                    // VTK's order for a hexahedron: around the lower face, then around the upper
                    // face from the corner above the first. Going row by row instead would give a
                    // twisted cell.
                    const std::int64_t corners[8] = {base,      base + 1,      base + 1 + dj,
                                                     base + dj, base + dk,     base + 1 + dk,
                                                     base + 1 + dj + dk, base + dj + dk};
                    std::memcpy(&connectivity[8 * c], corners, sizeof corners);
                    // An offset is where a cell's corners end in the connectivity, not where they
                    // begin: 8 for the first cell, 16 for the second.
                    offsets[c] = static_cast<std::int64_t>(8 * (c + 1));
                }
    }
};

// Indexed by the same number as the switch in `write`; a way added or moved in one has to follow
// in the other.
const char* const kWays[4] = {"C records", "C++ records", "C++ writeVtu(Mesh)", "gqhlWriteVtu"};

bool write(int way, const Block& b, const char* path) {
    switch (way) {
        case 0: {
            GqDataArray *p = nullptr, *c = nullptr, *o = nullptr, *t = nullptr, *s = nullptr;
            GqPiece* piece = nullptr;
            // The sizes count single values, not tuples, so the points pass 3 * nrPoints with 3
            // components. The chain stops at the first call that fails, and the pointers not yet
            // reached stay null.
            const bool ok =
                createAppendedDataArray(b.points.data(), b.points.size(), "points", GQ_DATA_TYPE_FLOAT64, 0, 3, &p) &&
                createAppendedDataArray(b.connectivity.data(), b.connectivity.size(), "connectivity", GQ_DATA_TYPE_INT64, 0, 1, &c) &&
                createAppendedDataArray(b.offsets.data(), b.offsets.size(), "offsets", GQ_DATA_TYPE_INT64, 0, 1, &o) &&
                createAppendedDataArray(b.types.data(), b.types.size(), "types", GQ_DATA_TYPE_UINT8, 0, 1, &t) &&
                createAppendedDataArray(b.scalar.data(), b.scalar.size(), "T", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1, &s) &&
                createPiece(&piece) && setPieceNrPoints(piece, b.nrPoints) && setPieceNrCells(piece, b.nrCells) &&
                setPiecePointDataArray(piece, p) && setPieceCellsConnectivityDataArray(piece, c) &&
                setPieceCellsOffsetDataArray(piece, o) && setPieceCellsTypesDataArray(piece, t) &&
                addPiecePointResultDataArray(piece, s) && writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path);
            // Reached after success and failure alike. The piece goes before the arrays that were
            // set on it.
            deletePiece(piece);
            for (GqDataArray* a : {p, c, o, t, s}) deleteDataArray(a);
            return ok;
        }
        case 1: {
            using gridquill::DataArray;
            gridquill::Piece piece;
            piece.setNrPoints(b.nrPoints).setNrCells(b.nrCells);
            // A flat vector of doubles does not tell that its values come in threes, hence the
            // explicit component count here, which the other arrays leave out.
            piece.setPoints(DataArray::appended(b.points, "points", gridquill::Attribute::None, 3));
            piece.setConnectivity(DataArray::appended(b.connectivity, "connectivity"));
            piece.setOffsets(DataArray::appended(b.offsets, "offsets"));
            piece.setTypes(DataArray::appended(b.types, "types"));
            piece.addPointData(DataArray::appended(b.scalar, "T", gridquill::Attribute::Scalars));
            gridquill::writeVtu(path, piece);
            return true;
        }
        case 2:
            gridquill::writeVtu(path, {b.points, b.connectivity, b.offsets, b.types},
                                {{"T", b.scalar, gridquill::Attribute::Scalars}});
            return true;
        // Way 3. The mesh holds the address of `field` and the data pointers of the block, so
        // `field` is declared first and both live until the call returns. The closing nullptr and
        // 0 say that there are no cell fields.
        default: {
            const GqhlField field{"T", {b.scalar.data(), b.scalar.size(), GQ_DATA_TYPE_FLOAT64, 1},
                                  GQ_DATA_ATTRIBUTE_SCALARS, 0};
            const GqhlMesh mesh{b.nrPoints, b.nrCells,
                                {b.points.data(), b.points.size(), GQ_DATA_TYPE_FLOAT64, 3},
                                {b.connectivity.data(), b.connectivity.size(), GQ_DATA_TYPE_INT64, 1},
                                {b.offsets.data(), b.offsets.size(), GQ_DATA_TYPE_INT64, 1},
                                {b.types.data(), b.types.size(), GQ_DATA_TYPE_UINT8, 1},
                                &field, 1, nullptr, 0};
            const GqhlWriteOptions options{GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN};
            return gqhlWriteVtu(path, &mesh, 1, &options);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const int first = argc > 2 ? std::atoi(argv[2]) % 4 : 0;
    // Made before the first reset, so the block's own memory is part of each baseline and does not
    // count as added by a write.
    const Block block(n);
    const std::string path = "/dev/shm/face_memory_bench-" + std::to_string(getpid()) + ".vtu";
    std::printf("%-20s %12s %12s %12s\n", "way", "first_KiB", "second_KiB", "third_KiB");
    for (int turn = 0; turn < 4; ++turn) {
        // Starts at `first` and wraps round: first = 2 runs the ways 2, 3, 0, 1, so each one runs
        // once whatever the start.
        const int way = (first + turn) % 4;
        long added[3];
        for (long& kib : added) {
            const long before = resetPeak();
            if (!write(way, block, path.c_str())) {
                std::fprintf(stderr, "face_memory_bench: %s failed\n", kWays[way]);
                return 1;
            }
            // The peak since the reset less the resident size at the reset: a baseline of 120000
            // KiB and a peak of 121500 KiB give 1500.
            kib = statusKiB("VmHWM") - before;
            // Without this the second and third writes would meet the file of the one before
            // instead of making a new one.
            unlink(path.c_str());
        }
        std::printf("%-20s %12ld %12ld %12ld\n", kWays[way], added[0], added[1], added[2]);
    }
    return 0;
}
