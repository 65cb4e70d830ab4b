// SPDX-License-Identifier: BSD-3-Clause
/*
 * The slab of one rank in the MPI examples: a block of hexahedra cut into
 * slabs along z, one slab per rank, with a temperature that changes with
 * time. Shared by slabs.c (a file per rank) and slabs_collective.c (one file
 * per step).
 */
#ifndef GRIDQUILL_EXAMPLE_SLAB_H
#define GRIDQUILL_EXAMPLE_SLAB_H

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* The whole block, in cells: NZ is shared out among the ranks. */
enum { NX = 4, NY = 3, NZ = 10, STEPS = 3, VTK_HEXAHEDRON = 12 };
static const double SPACING[3] = {0.5, 0.5, 0.25};
static const double TIME_STEP = 0.1; /* time between steps */

typedef struct {
    int rank;
    int k0, nz;               /* first cell layer and number of layers */
    int64_t nrPoints, nrCells;
    double* points;           /* 3 per point */
    int64_t* connectivity;    /* 8 per cell */
    int64_t* offsets;
    uint8_t* types;
    double* temperature;      /* per point, changes with time */
    int64_t* globalPointId;   /* per point, in the numbering of the whole block */
    int32_t* rankOfCell;      /* per cell */
    int64_t* globalCellId;    /* per cell */
} Slab;

/* Layers k0 .. k0+nz-1 of the block; neighbouring slabs share a layer of points. */
static inline int makeSlab(Slab* s, int rank, int size) {
    const int px = NX + 1, py = NY + 1;
    int64_t n = 0, c = 0;
    s->rank = rank;
    s->k0 = (int)((long)NZ * rank / size);
    s->nz = (int)((long)NZ * (rank + 1) / size) - s->k0;
    s->nrPoints = (int64_t)px * py * (s->nz + 1);
    s->nrCells = (int64_t)NX * NY * s->nz;
    s->points = malloc(3 * (size_t)s->nrPoints * sizeof(double));
    s->temperature = malloc((size_t)s->nrPoints * sizeof(double));
    s->globalPointId = malloc((size_t)s->nrPoints * sizeof(int64_t));
    s->connectivity = malloc(8 * (size_t)s->nrCells * sizeof(int64_t));
    s->offsets = malloc((size_t)s->nrCells * sizeof(int64_t));
    s->types = malloc((size_t)s->nrCells);
    s->rankOfCell = malloc((size_t)s->nrCells * sizeof(int32_t));
    s->globalCellId = malloc((size_t)s->nrCells * sizeof(int64_t));
    if (!s->points || !s->temperature || !s->globalPointId || !s->connectivity ||
        !s->offsets || !s->types || !s->rankOfCell || !s->globalCellId) {
        return 0;
    }
    for (int k = 0; k <= s->nz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i, ++n) {
                s->points[3 * n] = i * SPACING[0];
                s->points[3 * n + 1] = j * SPACING[1];
                s->points[3 * n + 2] = (s->k0 + k) * SPACING[2];
                s->globalPointId[n] = i + (int64_t)px * (j + (int64_t)py * (s->k0 + k));
            }
    for (int k = 0; k < s->nz; ++k)
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i, ++c) {
                /* Local point numbers of the corners, in VTK's hexahedron order. */
                const int64_t p = i + (int64_t)px * (j + (int64_t)py * k), up = px * py;
                const int64_t corners[8] = {p, p + 1, p + 1 + px, p + px,
                                            p + up, p + 1 + up, p + 1 + px + up, p + px + up};
                memcpy(&s->connectivity[8 * c], corners, sizeof corners);
                s->offsets[c] = 8 * (c + 1);
                s->types[c] = VTK_HEXAHEDRON;
                s->rankOfCell[c] = rank;
                s->globalCellId[c] = i + (int64_t)NX * (j + (int64_t)NY * (s->k0 + k));
            }
    return 1;
}

static inline void freeSlab(Slab* s) {
    free(s->points);
    free(s->temperature);
    free(s->globalPointId);
    free(s->connectivity);
    free(s->offsets);
    free(s->types);
    free(s->rankOfCell);
    free(s->globalCellId);
}

/* A warm front that moves up the block. */
static inline void computeTemperature(Slab* s, double t) {
    for (int64_t n = 0; n < s->nrPoints; ++n) {
        const double x = s->points[3 * n], z = s->points[3 * n + 2];
        s->temperature[n] = 300.0 + 10.0 * x + 50.0 * tanh(4.0 * (z - 2.5 * t));
    }
}

#endif /* GRIDQUILL_EXAMPLE_SLAB_H */
