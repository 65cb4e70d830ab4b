// SPDX-License-Identifier: BSD-3-Clause
/*
 * gridquill with MPI, one file per time step: the block of slabs.c, one
 * slab per rank, but every step is written as ONE .vtu that holds every
 * rank's slab as a piece (or as G files, one per group of ranks), by all
 * ranks at once through MPI-IO. Rank 0 keeps the collection (.pvd).
 *
 *   mpirun -n 4 gridquill-mpi-slabs-collective [output-directory [G]]
 *
 * writes slabs-SSSS-G.vtu for each step S and group G, and slabs.pvd.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mpi.h>

#include "gridquill_mpi.h"
#include "slab.h"

static int report(int rank, const char* what) {
    const char* message = NULL;
    gqmpiGetLastErrorMessage(&message);
    if (rank == 0) fprintf(stderr, "%s failed: %s\n", what, message ? message : "?");
    return 0;
}

int main(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : "slabs-output";
    const int files = argc > 2 ? atoi(argv[2]) : 1;
    int rank, size, ok = 1;
    Slab slab;
    char path[4096];
    GqmpiSeries* series = NULL;

    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    memset(&slab, 0, sizeof slab);
    if (rank == 0 && size > NZ) {
        fprintf(stderr, "at most %d ranks: the block has %d layers of cells\n", NZ, NZ);
        ok = 0;
    } else if (rank == 0 && mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "cannot create %s: %s\n", dir, strerror(errno));
        ok = 0;
    }
    if (ok && !makeSlab(&slab, rank, size)) {
        fprintf(stderr, "rank %d: out of memory\n", rank);
        ok = 0;
    }
    MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);

    /* The views of this rank's slab: the library reads the buffers where
     * they are at every write, so the temperature may change between steps. */
    const uint64_t np = (uint64_t)slab.nrPoints, nc = (uint64_t)slab.nrCells;
    const GqhlField pointFields[2] = {
        {"temperature", {slab.temperature, np, GQ_DATA_TYPE_FLOAT64, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0},
        {"global_point_id", {slab.globalPointId, np, GQ_DATA_TYPE_INT64, 1}, GQ_DATA_ATTRIBUTE_NONE, 0}};
    const GqhlField cellFields[2] = {
        {"rank", {slab.rankOfCell, nc, GQ_DATA_TYPE_INT32, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0},
        {"global_cell_id", {slab.globalCellId, nc, GQ_DATA_TYPE_INT64, 1}, GQ_DATA_ATTRIBUTE_NONE, 0}};
    GqhlMesh mesh;
    memset(&mesh, 0, sizeof mesh);
    mesh.nrPoints = np;
    mesh.nrCells = nc;
    mesh.points = (GqhlArray){slab.points, 3 * np, GQ_DATA_TYPE_FLOAT64, 3};
    mesh.connectivity = (GqhlArray){slab.connectivity, 8 * nc, GQ_DATA_TYPE_INT64, 1};
    mesh.offsets = (GqhlArray){slab.offsets, nc, GQ_DATA_TYPE_INT64, 1};
    mesh.types = (GqhlArray){slab.types, nc, GQ_DATA_TYPE_UINT8, 1};
    mesh.pointFields = pointFields;
    mesh.nrPointFields = 2;
    mesh.cellFields = cellFields;
    mesh.nrCellFields = 2;

    snprintf(path, sizeof path, "%s/slabs.pvd", dir);
    ok = ok && (gqmpiSeriesCreate(MPI_COMM_WORLD, path, NULL, (uint32_t)files, &series) ||
                report(rank, "gqmpiSeriesCreate"));
    for (int step = 0; ok && step < STEPS; ++step) {
        computeTemperature(&slab, TIME_STEP * step);
        /* Collective: it returns the same verdict on every rank. */
        ok = gqmpiSeriesWrite(series, TIME_STEP * step, &mesh, 1) || report(rank, "gqmpiSeriesWrite");
    }
    /* Lists the last steps in the .pvd, on every rank's call. */
    ok = (gqmpiSeriesClose(series) || report(rank, "gqmpiSeriesClose")) && ok;
    if (ok && rank == 0) {
        printf("%d ranks wrote %d steps of %d hexahedra in %d file(s) each; open %s\n", size, STEPS,
               NX * NY * NZ, files, path);
    }
    freeSlab(&slab);
    MPI_Finalize();
    return ok ? 0 : 1;
}
