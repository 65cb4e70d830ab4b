// SPDX-License-Identifier: BSD-3-Clause
/*
 * Small files at the cost of their bytes: a 100-cell file (a 5 x 5 x 4 block
 * of hexahedra, appended, records made once) written again and again by
 * writeVtuFile, against the same bytes written the bare way a careful host
 * would replace a file: open a new temporary name, write, close, rename.
 * Rounds alternate the two; per round the mean microseconds a file over
 * `files` files; the medians of the rounds and their ratio.
 *
 * With -s a round is a series: each file is a new step under a name of its
 * own (step-00000.vtu, ...), as a time series makes them, and the round's
 * files are removed, untimed, before the next.
 *
 *   small_file_bench [-d dir] [-r rounds] [-n files] [-s]
 *     -d dir     output directory (default /dev/shm)
 *     -r rounds  rounds (default 15)
 *     -n files   files a round (default 2000)
 *     -s         a series of new names, not one name replaced
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <gridquill.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { NX = 5, NY = 5, NZ = 4, CELLS = NX * NY * NZ, POINTS = (NX + 1) * (NY + 1) * (NZ + 1) };

static double points[POINTS][3];
static int64_t connectivity[CELLS * 8];
static int64_t offsets[CELLS];
static uint8_t types[CELLS];
static double scalar[POINTS];

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count) {
    qsort(values, (size_t)count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : 0.5 * (values[count / 2 - 1] + values[count / 2]);
}

static void fail(const char* what) {
    const char* message = NULL;
    getLastErrorMessage(&message);
    fprintf(stderr, "%s: %s\n", what, message ? message : "(no message)");
    exit(1);
}

static GqPiece* makePiece(GqDataArray** arrays) {
    int p = 0;
    for (int z = 0; z <= NZ; ++z)
        for (int y = 0; y <= NY; ++y)
            for (int x = 0; x <= NX; ++x, ++p) {
                points[p][0] = x;
                points[p][1] = y;
                points[p][2] = z;
                scalar[p] = 0.5 * x + y - z;
            }
    int c = 0;
    for (int z = 0; z < NZ; ++z)
        for (int y = 0; y < NY; ++y)
            for (int x = 0; x < NX; ++x, ++c) {
                const int64_t o = x + (NX + 1) * (y + (int64_t)(NY + 1) * z);
                const int64_t sx = 1, sy = NX + 1, sz = (int64_t)(NX + 1) * (NY + 1);
                const int64_t ids[8] = {o, o + sx, o + sx + sy, o + sy,
                                        o + sz, o + sx + sz, o + sx + sy + sz, o + sy + sz};
                memcpy(&connectivity[c * 8], ids, sizeof ids);
                offsets[c] = 8 * (c + 1);
                types[c] = 12;
            }
    GqPiece* piece = NULL;
    if (!createAppendedDataArray(points, POINTS * 3, "points", GQ_DATA_TYPE_FLOAT64, 0, 3, &arrays[0]) ||
        !createAppendedDataArray(connectivity, CELLS * 8, "connectivity", GQ_DATA_TYPE_INT64, 0, 1, &arrays[1]) ||
        !createAppendedDataArray(offsets, CELLS, "offsets", GQ_DATA_TYPE_INT64, 0, 1, &arrays[2]) ||
        !createAppendedDataArray(types, CELLS, "types", GQ_DATA_TYPE_UINT8, 0, 1, &arrays[3]) ||
        !createAppendedDataArray(scalar, POINTS, "s", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1,
                                 &arrays[4]) ||
        !createPiece(&piece) || !setPieceNrPoints(piece, POINTS) || !setPieceNrCells(piece, CELLS) ||
        !setPiecePointDataArray(piece, arrays[0]) || !setPieceCellsConnectivityDataArray(piece, arrays[1]) ||
        !setPieceCellsOffsetDataArray(piece, arrays[2]) || !setPieceCellsTypesDataArray(piece, arrays[3]) ||
        !addPiecePointResultDataArray(piece, arrays[4])) {
        fail("records");
    }
    return piece;
}

static char* readAll(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    char* bytes = malloc(*size);
    if (bytes && fread(bytes, 1, *size, f) != *size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    return bytes;
}

static void bareWrite(const char* path, const char* temporary, const char* bytes, size_t size) {
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes, size) != (ssize_t)size || close(fd) != 0 || rename(temporary, path) != 0) {
        perror("bare write");
        exit(1);
    }
}

static const char* stepName(char* name, const char* dir, int i) {
    snprintf(name, 4096, "%s/step-%05d.vtu", dir, i);
    return name;
}

int main(int argc, char** argv) {
    const char* dir = "/dev/shm";
    int rounds = 15, files = 2000, series = 0;
    for (int opt; (opt = getopt(argc, argv, "d:r:n:s")) != -1;) {
        if (opt == 's') series = 1;
        else if (opt == 'd') dir = optarg;
        else if (opt == 'r') rounds = atoi(optarg);
        else if (opt == 'n') files = atoi(optarg);
        else return 2;
    }
    if (rounds < 1 || rounds > 1000 || files < 1) return 2;
    char path[4096], temporary[4096];
    snprintf(path, sizeof path, "%s/small-file-bench-%ld.vtu", dir, (long)getpid());
    snprintf(temporary, sizeof temporary, "%s/.small-file-bench-%ld.tmp", dir, (long)getpid());
    GqDataArray* arrays[5];
    GqPiece* piece = makePiece(arrays);
    if (!writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path)) fail("writeVtuFile");
    size_t size = 0;
    char* bytes = readAll(path, &size);
    if (!bytes) return 1;
    static char step[4096];
    double library[1000], bare[1000];
    for (int r = 0; r < rounds; ++r) {
        for (int which = 0; which < 2; ++which) {
            const int first = (r + which) % 2;
            const double start = now();
            for (int i = 0; i < files; ++i) {
                const char* name = series ? stepName(step, dir, i) : path;
                if (first == 0) {
                    if (!writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, name)) fail("writeVtuFile");
                } else {
                    bareWrite(name, temporary, bytes, size);
                }
            }
            const double us = (now() - start) * 1e6 / files;
            for (int i = 0; series && i < files; ++i) unlink(stepName(step, dir, i));
            if (first == 0) library[r] = us; else bare[r] = us;
        }
    }
    const double l = median(library, rounds), b = median(bare, rounds);
    printf("%zu-byte file, %d rounds of %d %s in %s\n", size, rounds, files,
           series ? "steps of a series" : "files over one name", dir);
    printf("writeVtuFile %.2f us, open/write/close/rename %.2f us, ratio %.2f\n", l, b, l / b);
    unlink(path);
    deletePiece(piece);
    for (int i = 0; i < 5; ++i) deleteDataArray(arrays[i]);
    free(bytes);
    return 0;
}
