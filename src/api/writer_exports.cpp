// SPDX-License-Identifier: BSD-3-Clause
// The two writer exports: each runs its writer under guardedCall.
#include "api/guarded_call.h"
#include "gridquill.h"
#include "vtk/collection_writer.h"
#include "vtk/grid_writer.h"

using gridquill::api::guardedCall;
namespace vtk = gridquill::vtk;

extern "C" {

// Hands an array of handles and its length to the VTU or PVD writer and returns false if the
// writer throws, leaving the reason in the calling thread's slot. A later successful call on that
// thread clears it.
GRIDQUILL_API bool writeVtuFile(GqPiece* const* pieces, uint64_t pieceCount, uint32_t byteOrder,
                                const char* fileName) {
    return guardedCall([&] { vtk::writeVtuFile(pieces, pieceCount, byteOrder, fileName); });
}

GRIDQUILL_API bool writePvdFile(GqPvdItem* const* items, uint64_t itemCount, uint32_t byteOrder,
                                const char* fileName) {
    return guardedCall([&] { vtk::writePvdFile(items, itemCount, byteOrder, fileName); });
}

}  // extern "C"
