// SPDX-License-Identifier: BSD-3-Clause
/* A program built against an installed gridquill, as a user builds one:
 * writes one triangle with a text and an appended array, checks the error
 * path, and reads the start of its file back. Exit status 0 when all holds. */
#include <gridquill.h>

#include <stdio.h>
#include <string.h>

// Builds five data arrays and a piece, writes them as one .vtu file, provokes one error and then
// reads the start of the file. check() turns each library result into 1 or 0 and prints the
// library's message on failure, so main can join the calls with && and stop at the first that
// fails. The records are deleted at one place that success and failure both pass through.
static int check(bool ok, const char* what) {
    const char* message = NULL;
    if (ok) return 1;
    getLastErrorMessage(&message);
    fprintf(stderr, "%s failed: %s\n", what, message ? message : "(no message)");
    return 0;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "consumer.vtu";
    static const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const int64_t connectivity[3] = {0, 1, 2};
    static const int64_t offsets[1] = {3};
    static const uint8_t types[1] = {5}; /* triangle */
    static const float temperature[3] = {1.5f, 2.5f, 3.5f};
    // All start as NULL because the chain below may stop early, and the deletes then run on
    // records that were never made.
    GqDataArray *p = NULL, *c = NULL, *o = NULL, *t = NULL, *T = NULL;
    GqPiece* piece = NULL;
    const char* message = NULL;
    char head[64] = {0};
    FILE* file;
    // The order matters: arrays and piece are created before they are joined, and the file is
    // written last.
    int ok = check(createAppendedDataArray(points, 9, "points", GQ_DATA_TYPE_FLOAT64,
                                           GQ_DATA_ATTRIBUTE_NONE, 3, &p), "points") &&
             check(createTextDataArray(connectivity, 3, "c", GQ_DATA_TYPE_INT64, 0, 1, &c), "c") &&
             check(createTextDataArray(offsets, 1, "o", GQ_DATA_TYPE_INT64, 0, 1, &o), "o") &&
             check(createTextDataArray(types, 1, "t", GQ_DATA_TYPE_UINT8, 0, 1, &t), "t") &&
             check(createAppendedDataArray(temperature, 3, "T", GQ_DATA_TYPE_FLOAT32,
                                           GQ_DATA_ATTRIBUTE_SCALARS, 1, &T), "T") &&
             check(createPiece(&piece), "createPiece") &&
             check(setPieceNrPoints(piece, 3), "points count") &&
             check(setPieceNrCells(piece, 1), "cells count") &&
             check(setPiecePointDataArray(piece, p), "set points") &&
             check(setPieceCellsConnectivityDataArray(piece, c), "set connectivity") &&
             check(setPieceCellsOffsetDataArray(piece, o), "set offsets") &&
             check(setPieceCellsTypesDataArray(piece, t), "set types") &&
             check(addPiecePointResultDataArray(piece, T), "add T") &&
             check(writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path), "writeVtuFile");
    // A count of zero must be refused. ok is tested first, since piece may be NULL after a
    // failure, and the message is compared only once it has been fetched.
    if (ok && (setPieceNrPoints(piece, 0) || !getLastErrorMessage(&message) ||
               strcmp(message, "setPieceNrPoints: number of points is equal to zero") != 0)) {
        fprintf(stderr, "the error path does not report as documented\n");
        ok = 0;
    }
    // Deleting the piece leaves its arrays alone, so each one is deleted separately.
    deletePiece(piece);
    deleteDataArray(p);
    deleteDataArray(c);
    deleteDataArray(o);
    deleteDataArray(t);
    deleteDataArray(T);
    if (!ok) return 1;
    file = fopen(path, "rb");
    // At most 63 of the 64 zeroed bytes are filled, so head stays a terminated string for the
    // message below.
    if (file == NULL || fread(head, 1, sizeof head - 1, file) == 0) {
        fprintf(stderr, "cannot read %s back\n", path);
        return 1;
    }
    fclose(file);
    // 32 is the length of the expected text, so whatever attributes follow are ignored.
    if (strncmp(head, "<VTKFile type=\"UnstructuredGrid\"", 32) != 0) {
        fprintf(stderr, "unexpected start of %s: %s\n", path, head);
        return 1;
    }
    printf("wrote %s\n", path);
    return 0;
}
