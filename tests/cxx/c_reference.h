// SPDX-License-Identifier: BSD-3-Clause
// The same files written through the C calls alone, as a C host writes
// them, to hold the C++ interface's files against byte for byte. The
// writer keeps its record pointers in fixed arrays, so that it makes no
// heap request of its own beyond the library's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gridquill.h"

namespace gridquill::testing {

struct CArray {
    const void* data;
    std::uint64_t size;  // values, not bytes
    const char* name;
    std::int32_t type;
    std::int32_t attribute;
    std::int32_t components;
    bool appended;
};

struct CPiece {
    std::uint64_t nrPoints;
    std::uint64_t nrCells;
    CArray points, connectivity, offsets, types;
    std::vector<CArray> pointData;
    std::vector<CArray> cellData;
};

class CWriter {
public:
    CWriter() = default;
    CWriter(const CWriter&) = delete;
    CWriter& operator=(const CWriter&) = delete;
    ~CWriter() {
        for (std::size_t i = 0; i < nrPieces_; ++i) deletePiece(pieces_[i]);
        for (std::size_t i = 0; i < nrArrays_; ++i) deleteDataArray(arrays_[i]);
    }

    // Creates the records of one piece; false (with a test failure) when a
    // call fails.
    bool add(const CPiece& described) {
        GqPiece* piece = nullptr;
        if (nrPieces_ == kMaxPieces) return expect(false, "too many pieces for the writer");
        if (!expect(createPiece(&piece), "createPiece")) return false;
        pieces_[nrPieces_++] = piece;
        return expect(setPieceNrPoints(piece, described.nrPoints), "setPieceNrPoints") &&
               expect(setPieceNrCells(piece, described.nrCells), "setPieceNrCells") &&
               expect(setPiecePointDataArray(piece, array(described.points)), "points") &&
               expect(setPieceCellsConnectivityDataArray(piece, array(described.connectivity)),
                      "connectivity") &&
               expect(setPieceCellsOffsetDataArray(piece, array(described.offsets)), "offsets") &&
               expect(setPieceCellsTypesDataArray(piece, array(described.types)), "types") &&
               addResults(piece, described.pointData, addPiecePointResultDataArray) &&
               addResults(piece, described.cellData, addPieceCellResultDataArray);
    }

    bool write(const std::string& path, std::uint32_t byteOrder) {
        return expect(writeVtuFile(pieces_, nrPieces_, byteOrder, path.c_str()), "writeVtuFile");
    }

private:
    using Adder = bool (*)(GqPiece*, const GqDataArray*);

    bool addResults(GqPiece* piece, const std::vector<CArray>& descriptions, Adder adder) {
        for (const CArray& described : descriptions) {
            if (!expect(adder(piece, array(described)), described.name)) return false;
        }
        return true;
    }

    const GqDataArray* array(const CArray& described) {
        GqDataArray* made = nullptr;
        if (nrArrays_ == kMaxArrays) {
            expect(false, "too many arrays for the writer");
            return nullptr;
        }
        const bool ok = described.appended
                            ? createAppendedDataArray(
                                  described.data, described.size, described.name, described.type,
                                  described.attribute, described.components, &made)
                            : createTextDataArray(described.data, described.size, described.name,
                                                  described.type, described.attribute,
                                                  described.components, &made);
        if (!expect(ok, described.name)) return nullptr;
        arrays_[nrArrays_++] = made;
        return made;
    }

    static bool expect(bool ok, const char* what) {
        if (!ok) {
            const char* message = nullptr;
            getLastErrorMessage(&message);
            ADD_FAILURE() << what << ": " << (message ? message : "(no message)");
        }
        return ok;
    }

    static constexpr std::size_t kMaxPieces = 32;
    static constexpr std::size_t kMaxArrays = 256;
    GqPiece* pieces_[kMaxPieces] = {};
    std::size_t nrPieces_ = 0;
    GqDataArray* arrays_[kMaxArrays] = {};
    std::size_t nrArrays_ = 0;
};

// Writes the pieces through the C calls into path; false when a call failed.
inline bool writeThroughC(const std::string& path, const std::vector<CPiece>& pieces,
                          std::uint32_t byteOrder = GQ_BYTE_ORDER_LITTLE_ENDIAN) {
    CWriter writer;
    for (const CPiece& piece : pieces) {
        if (!writer.add(piece)) return false;
    }
    return writer.write(path, byteOrder);
}

}  // namespace gridquill::testing
