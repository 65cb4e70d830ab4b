/* SPDX-License-Identifier: BSD-3-Clause */
/* A host built for the MSVC ABI (clang's x86_64-pc-windows-msvc target,
 * linked by lld-link against gridquill.lib alone, without a C runtime):
 * the import library serves MSVC's linker, and the DLL's functions, their
 * one-byte booleans and 64-bit arguments work across it. The exit code
 * names the first step that went wrong. */
#include "gridquill.h"

/* MSVC's compilers reference this wherever floating point is used; the C
 * runtime that would define it is not linked. */
int _fltused = 0;

int mainCRTStartup(void) {
    static const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GqPiece* piece = 0;
    GqDataArray* array = 0;
    GqPvdItem* item = 0;
    const char* message = 0;
    if (!createPiece(&piece) || piece == 0) return 2;
    if (!setPieceNrPoints(piece, 3) || hasErrorOccurred()) return 3;
    if (setPieceNrPoints(0, 3) || !hasErrorOccurred()) return 4;
    if (!getLastErrorMessage(&message) || message == 0 || message[0] != 's') return 5;
    if (!createAppendedDataArray(points, 9, "Points", GQ_DATA_TYPE_FLOAT64, 0, 3, &array)) return 6;
    if (!setPiecePointDataArray(piece, array)) return 7;
    if (!createPvdItem(0.5f, 1, "piece.vtu", &item)) return 8;
    if (!writePvdFile(&item, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, "msvc-host.pvd")) return 9;
    deletePvdItem(item);
    deletePiece(piece);
    deleteDataArray(array);
    return hasErrorOccurred() ? 10 : 0;
}
