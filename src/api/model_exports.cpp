// SPDX-License-Identifier: BSD-3-Clause
// The piece and collection item exports: each runs its operation under
// guardedCall.
#include "api/guarded_call.h"
#include "gridquill.h"
#include "model/piece.h"
#include "model/pvd_item.h"

using gridquill::api::guardedCall;
namespace model = gridquill::model;

extern "C" {

// Forms the C boundary for pieces and collection items: an export passes its arguments unchanged
// to the model function of the same name and reports the outcome as a bool, so no C++ exception
// reaches the host. The lambdas capture by reference, which holds because guardedCall runs them
// before it returns. The model:: prefix is needed: without it the call would find the export
// itself and recurse. Arguments are not checked here.
GRIDQUILL_API bool createPiece(GqPiece** piece) {
    return guardedCall([&] { model::createPiece(piece); });
}

GRIDQUILL_API bool deletePiece(GqPiece* piece) {
    // A successful delete clears the thread's message like any other success, so a host that
    // cleans up after a failed setter must read the message first.
    return guardedCall([&] { model::deletePiece(piece); });
}

GRIDQUILL_API bool setPieceNrPoints(GqPiece* piece, uint64_t nrPoints) {
    return guardedCall([&] { model::setPieceNrPoints(piece, nrPoints); });
}

GRIDQUILL_API bool setPieceNrCells(GqPiece* piece, uint64_t nrCells) {
    return guardedCall([&] { model::setPieceNrCells(piece, nrCells); });
}

GRIDQUILL_API bool setPiecePointDataArray(GqPiece* piece, const GqDataArray* dataArray) {
    return guardedCall([&] { model::setPiecePointDataArray(piece, dataArray); });
}

GRIDQUILL_API bool setPieceCellsConnectivityDataArray(GqPiece* piece,
                                                      const GqDataArray* dataArray) {
    return guardedCall([&] { model::setPieceCellsConnectivityDataArray(piece, dataArray); });
}

GRIDQUILL_API bool setPieceCellsOffsetDataArray(GqPiece* piece, const GqDataArray* dataArray) {
    return guardedCall([&] { model::setPieceCellsOffsetDataArray(piece, dataArray); });
}

GRIDQUILL_API bool setPieceCellsTypesDataArray(GqPiece* piece, const GqDataArray* dataArray) {
    return guardedCall([&] { model::setPieceCellsTypesDataArray(piece, dataArray); });
}

GRIDQUILL_API bool addPiecePointResultDataArray(GqPiece* piece, const GqDataArray* dataArray) {
    return guardedCall([&] { model::addPiecePointResultDataArray(piece, dataArray); });
}

GRIDQUILL_API bool addPieceCellResultDataArray(GqPiece* piece, const GqDataArray* dataArray) {
    return guardedCall([&] { model::addPieceCellResultDataArray(piece, dataArray); });
}

GRIDQUILL_API bool createPvdItem(float timestep, int32_t part, const char* fileName,
                                 GqPvdItem** item) {
    // The new item goes out through the last parameter, because the return value carries only
    // success or failure.
    return guardedCall([&] { model::createPvdItem(timestep, part, fileName, item); });
}

GRIDQUILL_API bool deletePvdItem(GqPvdItem* item) {
    return guardedCall([&] { model::deletePvdItem(item); });
}

}  // extern "C"
