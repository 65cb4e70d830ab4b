// SPDX-License-Identifier: BSD-3-Clause
#include "model/piece.h"

#include <string>

#include "common/error.h"

namespace gridquill::model {
namespace {

// Builds messages such as "setPieceNrCells: number of cells is equal to zero". It never returns,
// so code after a failed check is not reached.
[[noreturn]] void fail(const char* operation, const char* problem) {
    throw Error(std::string(operation) + ": " + problem);
}

void checkPiece(const Piece* piece, const char* operation) {
    if (piece == nullptr) fail(operation, "piece pointer is null");
}

// With both pointers null, the message names the piece.
void checkArray(const Piece* piece, const GqDataArray* dataArray, const char* operation) {
    checkPiece(piece, operation);
    if (dataArray == nullptr) fail(operation, "data array pointer is null");
}

}  // namespace

void createPiece(Piece** piece) {
    // Only the out-parameter itself is tested. A piece that *piece already points to is
    // overwritten, not deleted.
    if (piece == nullptr) fail("createPiece", "piece pointer is null");
    *piece = new Piece();
}

// Null is accepted, as delete ignores it. The data arrays the piece refers to are left alone.
void deletePiece(Piece* piece) noexcept { delete piece; }

void setPieceNrPoints(Piece* piece, std::uint64_t nrPoints) {
    checkPiece(piece, "setPieceNrPoints");
    // Refused before the assignment, so an earlier count survives. A count of 0 therefore means
    // that none has been set.
    if (nrPoints == 0) fail("setPieceNrPoints", "number of points is equal to zero");
    piece->nrPoints = nrPoints;
}

void setPieceNrCells(Piece* piece, std::uint64_t nrCells) {
    checkPiece(piece, "setPieceNrCells");
    if (nrCells == 0) fail("setPieceNrCells", "number of cells is equal to zero");
    piece->nrCells = nrCells;
}

void setPiecePointDataArray(Piece* piece, const GqDataArray* dataArray) {
    checkArray(piece, dataArray, "setPiecePointDataArray");
    // Only the pointer is stored, so the array must outlive its use through the piece. A second
    // call replaces the pointer without freeing the former array.
    piece->points = dataArray;
}

void setPieceCellsConnectivityDataArray(Piece* piece, const GqDataArray* dataArray) {
    checkArray(piece, dataArray, "setPieceCellsConnectivityDataArray");
    piece->connectivity = dataArray;
}

void setPieceCellsOffsetDataArray(Piece* piece, const GqDataArray* dataArray) {
    checkArray(piece, dataArray, "setPieceCellsOffsetDataArray");
    piece->offsets = dataArray;
}

void setPieceCellsTypesDataArray(Piece* piece, const GqDataArray* dataArray) {
    checkArray(piece, dataArray, "setPieceCellsTypesDataArray");
    piece->types = dataArray;
}

// push_back gives the strong guarantee: out of memory leaves the list as it was.
void addPiecePointResultDataArray(Piece* piece, const GqDataArray* dataArray) {
    checkArray(piece, dataArray, "addPiecePointResultDataArray");
    // Arrays are kept in the order of the calls. Duplicates are not looked for: adding one array
    // twice lists it twice.
    piece->pointData.push_back(dataArray);
}

void addPieceCellResultDataArray(Piece* piece, const GqDataArray* dataArray) {
    checkArray(piece, dataArray, "addPieceCellResultDataArray");
    piece->cellData.push_back(dataArray);
}

}  // namespace gridquill::model
