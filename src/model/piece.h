// SPDX-License-Identifier: BSD-3-Clause
// A piece of an unstructured grid as the host describes it: counts, the
// four structural arrays and two ordered lists of result arrays. It refers
// to data arrays and never owns them.
#pragma once

#include <cstdint>
#include <vector>

#include "gridquill.h"

struct GqPiece {
    std::uint64_t nrPoints = 0;
    const GqDataArray* points = nullptr;
    std::vector<const GqDataArray*> pointData;
    std::uint64_t nrCells = 0;
    const GqDataArray* connectivity = nullptr;
    const GqDataArray* offsets = nullptr;
    const GqDataArray* types = nullptr;
    std::vector<const GqDataArray*> cellData;
};

namespace gridquill::model {

using Piece = ::GqPiece;

// The operations behind the exports of the same names. Each checks the
// piece pointer first, then its second parameter, and throws
// gridquill::Error with the export's message; a failure changes nothing.
void createPiece(Piece** piece);
void deletePiece(Piece* piece) noexcept;
void setPieceNrPoints(Piece* piece, std::uint64_t nrPoints);
void setPieceNrCells(Piece* piece, std::uint64_t nrCells);
void setPiecePointDataArray(Piece* piece, const GqDataArray* dataArray);
void setPieceCellsConnectivityDataArray(Piece* piece, const GqDataArray* dataArray);
void setPieceCellsOffsetDataArray(Piece* piece, const GqDataArray* dataArray);
void setPieceCellsTypesDataArray(Piece* piece, const GqDataArray* dataArray);
void addPiecePointResultDataArray(Piece* piece, const GqDataArray* dataArray);
void addPieceCellResultDataArray(Piece* piece, const GqDataArray* dataArray);

}  // namespace gridquill::model
