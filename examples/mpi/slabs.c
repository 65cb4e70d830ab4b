// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill with MPI: a block of hexahedra cut into slabs along z, one slab
 * per rank. For every time step each rank writes its own slab to its own
 * .vtu file, and rank 0 writes the collection (.pvd) that lists every
 * rank's file of every step so far, with part = rank. The library is used
 * serially inside each process; MPI only tells rank 0 that all ranks have
 * written their files.
 *
 *   mpirun -n 4 gridquill-mpi-slabs [output-directory]   (default ./slabs-output)
 *
 * writes slabs_tSSS_rRRRR.vtu for each step S and rank R, and slabs.pvd.
 * Open slabs.pvd in ParaView to see the whole block, coloured by "rank".
 */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mpi.h>

#include "gridquill.h"

#include "slab.h"

static int report(int rank, const char* what) {
    const char* message = NULL;
    getLastErrorMessage(&message);
    fprintf(stderr, "rank %d: %s failed: %s\n", rank, what, message ? message : "?");
    return 0;
}

/* The piece of this rank. The appended arrays borrow the slab's buffers, so
 * one piece serves every step: the temperature buffer changes between writes. */
static int makePiece(const Slab* s, GqPiece** piece, GqDataArray* arrays[8]) {
    const uint64_t np = (uint64_t)s->nrPoints, nc = (uint64_t)s->nrCells;
    if (!createAppendedDataArray(s->points, 3 * np, "points", GQ_DATA_TYPE_FLOAT64, 0, 3,
                                 &arrays[0]) ||
        !createAppendedDataArray(s->connectivity, 8 * nc, "connectivity", GQ_DATA_TYPE_INT64, 0,
                                 1, &arrays[1]) ||
        !createAppendedDataArray(s->offsets, nc, "offsets", GQ_DATA_TYPE_INT64, 0, 1,
                                 &arrays[2]) ||
        !createAppendedDataArray(s->types, nc, "types", GQ_DATA_TYPE_UINT8, 0, 1, &arrays[3]) ||
        !createAppendedDataArray(s->temperature, np, "temperature", GQ_DATA_TYPE_FLOAT64,
                                 GQ_DATA_ATTRIBUTE_SCALARS, 1, &arrays[4]) ||
        !createAppendedDataArray(s->globalPointId, np, "global_point_id", GQ_DATA_TYPE_INT64,
                                 GQ_DATA_ATTRIBUTE_NONE, 1, &arrays[5]) ||
        !createAppendedDataArray(s->rankOfCell, nc, "rank", GQ_DATA_TYPE_INT32,
                                 GQ_DATA_ATTRIBUTE_SCALARS, 1, &arrays[6]) ||
        !createAppendedDataArray(s->globalCellId, nc, "global_cell_id", GQ_DATA_TYPE_INT64,
                                 GQ_DATA_ATTRIBUTE_NONE, 1, &arrays[7])) {
        return report(s->rank, "creating a data array");
    }
    if (!createPiece(piece) || !setPieceNrPoints(*piece, np) || !setPieceNrCells(*piece, nc) ||
        !setPiecePointDataArray(*piece, arrays[0]) ||
        !setPieceCellsConnectivityDataArray(*piece, arrays[1]) ||
        !setPieceCellsOffsetDataArray(*piece, arrays[2]) ||
        !setPieceCellsTypesDataArray(*piece, arrays[3]) ||
        !addPiecePointResultDataArray(*piece, arrays[4]) ||
        !addPiecePointResultDataArray(*piece, arrays[5]) ||
        !addPieceCellResultDataArray(*piece, arrays[6]) ||
        !addPieceCellResultDataArray(*piece, arrays[7])) {
        return report(s->rank, "filling the piece");
    }
    return 1;
}

static void fileName(char* name, size_t size, int step, int rank) {
    snprintf(name, size, "slabs_t%03d_r%04d.vtu", step, rank);
}

/* Rank 0: the collection of steps 0 .. lastStep, every rank's file as its part.
 * The file names are relative to the collection's directory. */
static int writeCollection(const char* dir, int lastStep, int size) {
    const int count = (lastStep + 1) * size;
    GqPvdItem** items = calloc((size_t)count, sizeof *items);
    char name[64], path[4096];
    int ok = items != NULL, n = 0;
    for (int step = 0; ok && step <= lastStep; ++step)
        for (int rank = 0; ok && rank < size; ++rank, ++n) {
            fileName(name, sizeof name, step, rank);
            ok = createPvdItem((float)(TIME_STEP * step), rank, name, &items[n]) ||
                 report(0, "createPvdItem");
        }
    snprintf(path, sizeof path, "%s/slabs.pvd", dir);
    ok = ok && (writePvdFile(items, (uint64_t)count, GQ_BYTE_ORDER_LITTLE_ENDIAN, path) ||
                report(0, path));
    for (n = 0; items && n < count; ++n) deletePvdItem(items[n]);
    free(items);
    return ok;
}

int main(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : "slabs-output";
    int rank, size, ok = 1, allOk;
    Slab slab;
    GqPiece* piece = NULL;
    GqDataArray* arrays[8] = {NULL};
    char name[64], path[4096];

    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    memset(&slab, 0, sizeof slab);

    if (rank == 0) {
        if (size > NZ) {
            fprintf(stderr, "at most %d ranks: the block has %d layers of cells\n", NZ, NZ);
            ok = 0;
        } else if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
            fprintf(stderr, "cannot create %s: %s\n", dir, strerror(errno));
            ok = 0;
        }
    }
    MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
    /* No rank may write into the directory before rank 0 has made it. */
    MPI_Barrier(MPI_COMM_WORLD);
    if (ok) {
        ok = makeSlab(&slab, rank, size) || (fprintf(stderr, "rank %d: out of memory\n", rank), 0);
        ok = ok && makePiece(&slab, &piece, arrays);
    }
    MPI_Allreduce(&ok, &allOk, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);

    for (int step = 0; allOk && step < STEPS; ++step) {
        computeTemperature(&slab, TIME_STEP * step);
        fileName(name, sizeof name, step, rank);
        snprintf(path, sizeof path, "%s/%s", dir, name);
        ok = writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path) || report(rank, path);
        /* Every rank has written its file of this step (or one has failed)
         * before rank 0 lists them. */
        MPI_Allreduce(&ok, &allOk, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
        if (allOk && rank == 0) {
            ok = writeCollection(dir, step, size);
        }
        MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
        allOk = allOk && ok;
    }
    if (allOk && rank == 0) {
        printf("%d ranks wrote %d steps of %d hexahedra; open %s/slabs.pvd\n", size, STEPS,
               NX * NY * NZ, dir);
    }

    deletePiece(piece);
    for (int n = 0; n < 8; ++n) deleteDataArray(arrays[n]);
    freeSlab(&slab);
    MPI_Finalize();
    return allOk ? 0 : 1;
}
