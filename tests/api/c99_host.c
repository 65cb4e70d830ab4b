// SPDX-License-Identifier: BSD-3-Clause
/* A host written in C99: includes the public header under strict warnings
 * and drives a few calls through the shared library. */
#include <stdio.h>
#include <string.h>

#include "gridquill.h"

// Drives the library through a failing call, a succeeding one and the life of a piece and its
// array, reporting each broken expectation on stderr. expect only counts failures, so main runs
// through to the end and then turns the count into the exit status. The order matters, because the
// later checks rely on the error or the objects that earlier calls left.
static int failures = 0;

static void expect(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    const double values[3] = {0.5, -2.5, 1.0};
    GqDataArray* array = NULL;
    GqPiece* piece = NULL;
    const char* message = NULL;
    bool ok;

    expect(!hasErrorOccurred(), "no error before any call");

    ok = createTextDataArray(values, 0, "v", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1,
                             &array);
    expect(!ok, "zero size fails");
    // The pointer started as NULL, so anything the failed call had stored would show here.
    expect(array == NULL, "out-parameter untouched on failure");
    expect(getLastErrorMessage(&message), "error held");
    expect(message != NULL && strcmp(message, "createTextDataArray: Given data has zero size") == 0,
           "zero size message");

    ok = createTextDataArray(values, 3, "v", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1,
                             &array);
    expect(ok && array != NULL, "text array created");
    // The failed call's error was still held before this one, so its absence now shows the
    // clearing.
    expect(!hasErrorOccurred(), "success clears the error");

    expect(createPiece(&piece), "piece created");
    expect(setPiecePointDataArray(piece, array), "points set");
    expect(deletePiece(piece), "piece deleted");
    // Deleting the piece must leave the array to the host, which still deletes it itself.
    expect(deleteDataArray(array), "array deleted");
    expect(GQ_BYTE_ORDER_BIG_ENDIAN == 1 && GQ_DATA_TYPE_FLOAT64 == 9 &&
               GQ_DATA_ATTRIBUTE_TCOORDS == 5,
           "constants");
    return failures == 0 ? 0 : 1;
}
