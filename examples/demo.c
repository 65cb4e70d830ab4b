// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill demo: writes a small block of hexahedra with a scalar and a
 * vector field per point and an id per cell, once with text arrays and once
 * with appended (raw) arrays, then a short time series and the .pvd
 * collection that lists it.
 *
 *   gridquill-demo [output-directory]      (default ./gridquill-demo-output)
 */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <direct.h>
// _mkdir takes only the path, so the mode argument is dropped here and main can use the same
// two-argument call on every platform.
#define mkdir(name, mode) _mkdir(name)
#endif

#include "gridquill.h"

enum { N = 8 };                     /* cells per edge */
// With N = 8 there are 9 points along each edge, so NP is 729 and NC is 512. Every array below is
// sized from these two, so changing N resizes the whole demo.
enum { NP = (N + 1) * (N + 1) * (N + 1), NC = N * N * N };
enum { VTK_HEXAHEDRON = 12, STEPS = 5 };

// These buffers are the state shared by the whole demo: buildMesh fills the geometry and ids once,
// computeFields overwrites temperature and velocity for each time, and writeBlock reads them all.
// Values of one point or cell lie next to each other, such as x, y, z of point n at 3 * n.
static double points[3 * NP];
static int64_t connectivity[8 * NC];
static int64_t offsets[NC];
static uint8_t types[NC];
static double temperature[NP];
static double velocity[3 * NP];
static int32_t cellIds[NC];

// Returns 1 so that a caller can report and set its failure status in one expression. It reads the
// library's last error, so call it straight after the call that failed.
static int fail(const char* what) {
    const char* message = NULL;
    getLastErrorMessage(&message);
    fprintf(stderr, "gridquill-demo: %s failed: %s\n", what, message ? message : "?");
    return 1;
}

// Numbers points with i running fastest, then j, then k: point(1, 2, 0) is 1 + 9 * 2 = 19, and the
// last, point(8, 8, 8), is 728. Each index may reach N, one more than the highest cell index.
static int point(int i, int j, int k) { return i + (N + 1) * (j + (N + 1) * k); }

// Must run before computeFields, which takes its coordinates from points.
static void buildMesh(void) {
    int i, j, k, c = 0;
    for (k = 0; k <= N; ++k)
        for (j = 0; j <= N; ++j)
            for (i = 0; i <= N; ++i) {
                double* p = &points[3 * point(i, j, k)];
                p[0] = (double)i / N;
                p[1] = (double)j / N;
                p[2] = (double)k / N;
            }
    for (k = 0; k < N; ++k)
        for (j = 0; j < N; ++j)
            for (i = 0; i < N; ++i, ++c) {
                int64_t* h = &connectivity[8 * c];
                // VTK's hexahedron order: around the lower face, then around the upper face in the
                // same direction. Cell 0 gets 0, 1, 10, 9, 81, 82, 91, 90. Listing a face row by
                // row instead would give a twisted cell.
                h[0] = point(i, j, k);
                h[1] = point(i + 1, j, k);
                h[2] = point(i + 1, j + 1, k);
                h[3] = point(i, j + 1, k);
                h[4] = point(i, j, k + 1);
                h[5] = point(i + 1, j, k + 1);
                h[6] = point(i + 1, j + 1, k + 1);
                h[7] = point(i, j + 1, k + 1);
                // An offset marks the end of a cell's entries in connectivity, not their start: 8
                // for the first cell, 4096 for the last.
                offsets[c] = 8 * (c + 1);
                types[c] = VTK_HEXAHEDRON;
                cellIds[c] = c;
            }
}

/* A warm spot that moves across the block, and the flow around it. */
static void computeFields(double t) {
    int n;
    for (n = 0; n < NP; ++n) {
        // Coordinates relative to the warm spot, whose centre moves from x = 0.25 at t = 0 to x =
        // 0.75 at t = 1. The temperature peaks there at 350 and falls towards 300, while (-y, x)
        // circles around the same moving axis.
        const double x = points[3 * n] - 0.25 - 0.5 * t, y = points[3 * n + 1] - 0.5,
                     z = points[3 * n + 2] - 0.5;
        temperature[n] = 300.0 + 50.0 * exp(-8.0 * (x * x + y * y + z * z));
        velocity[3 * n] = -y;
        velocity[3 * n + 1] = x;
        velocity[3 * n + 2] = 0.1 * z;
    }
}

typedef bool (*CreateArray)(const void*, uint64_t, const char*, int32_t, int32_t, int32_t,
                            GqDataArray**);

/* Writes one .vtu of the block; every array is made with `create`. */
static int writeBlock(const char* path, CreateArray create) {
    GqDataArray* arrays[7] = {NULL};
    GqPiece* piece = NULL;
    int status = 1;
    // The second argument counts single values, not points, so the vectors pass 3 * NP with 3
    // components. The || chain stops at the first failure, leaving later slots NULL and the error
    // message that of the failing call.
    if (!create(points, 3 * NP, "points", GQ_DATA_TYPE_FLOAT64, 0, 3, &arrays[0]) ||
        !create(connectivity, 8 * NC, "connectivity", GQ_DATA_TYPE_INT64, 0, 1, &arrays[1]) ||
        !create(offsets, NC, "offsets", GQ_DATA_TYPE_INT64, 0, 1, &arrays[2]) ||
        !create(types, NC, "types", GQ_DATA_TYPE_UINT8, 0, 1, &arrays[3]) ||
        !create(temperature, NP, "temperature", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS,
                1, &arrays[4]) ||
        !create(velocity, 3 * NP, "velocity", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_VECTORS, 3,
                &arrays[5]) ||
        !create(cellIds, NC, "cell_id", GQ_DATA_TYPE_INT32, GQ_DATA_ATTRIBUTE_SCALARS, 1,
                &arrays[6])) {
        fail("creating a data array");
        goto done;
    }
    if (!createPiece(&piece) || !setPieceNrPoints(piece, NP) || !setPieceNrCells(piece, NC) ||
        !setPiecePointDataArray(piece, arrays[0]) ||
        !setPieceCellsConnectivityDataArray(piece, arrays[1]) ||
        !setPieceCellsOffsetDataArray(piece, arrays[2]) ||
        !setPieceCellsTypesDataArray(piece, arrays[3]) ||
        !addPiecePointResultDataArray(piece, arrays[4]) ||
        !addPiecePointResultDataArray(piece, arrays[5]) ||
        !addPieceCellResultDataArray(piece, arrays[6])) {
        fail("filling the piece");
        goto done;
    }
    /* Appended arrays borrow the buffers above: they must stay unchanged
     * until this call returns. */
    if (!writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path)) {
        fail(path);
        goto done;
    }
    printf("  %s\n", path);
    status = 0;
// Success and failure both end here; status stays 1 unless the write succeeded. The piece and the
// arrays are released separately.
done:
    deletePiece(piece);
    for (int n = 0; n < 7; ++n) deleteDataArray(arrays[n]);
    return status;
}

int main(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : "gridquill-demo-output";
    char path[4096];
    GqPvdItem* items[STEPS] = {NULL};
    int step, status = 0;

    // A directory left by an earlier run is accepted, and its files are written again.
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "gridquill-demo: cannot create %s: %s\n", dir, strerror(errno));
        return 1;
    }
    buildMesh();
    computeFields(0.0);
    printf("gridquill demo: a block of %d hexahedra (%d points)\n", NC, NP);

    snprintf(path, sizeof path, "%s/block-text.vtu", dir);
    if (writeBlock(path, createTextDataArray)) return 1;
    snprintf(path, sizeof path, "%s/block-appended.vtu", dir);
    if (writeBlock(path, createAppendedDataArray)) return 1;

    for (step = 0; step < STEPS && status == 0; ++step) {
        char name[64];
        // Dividing by STEPS - 1 makes t run 0, 0.25, 0.5, 0.75, 1, so the last step reaches the
        // end of the path. The time given to the collection below has the same values.
        computeFields((double)step / (STEPS - 1));
        snprintf(name, sizeof name, "series-%03d.vtu", step);
        snprintf(path, sizeof path, "%s/%s", dir, name);
        status = writeBlock(path, createAppendedDataArray);
        /* The collection names its files relative to itself. */
        if (status == 0 && !createPvdItem(0.25f * (float)step, 0, name, &items[step])) {
            status = fail("createPvdItem");
        }
    }
    if (status == 0) {
        snprintf(path, sizeof path, "%s/series.pvd", dir);
        if (writePvdFile(items, STEPS, GQ_BYTE_ORDER_LITTLE_ENDIAN, path)) {
            printf("  %s\n", path);
        } else {
            status = fail(path);
        }
    }
    // Runs after a failure too; items never reached are still NULL from the initialiser.
    for (step = 0; step < STEPS; ++step) deletePvdItem(items[step]);
    if (status == 0) {
        printf("Open them in ParaView (File > Open, then Apply), e.g.\n"
               "  paraview %s/series.pvd\n"
               "and colour by \"temperature\" or \"velocity\".\n",
               dir);
    }
    return status;
}
