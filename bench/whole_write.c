// SPDX-License-Identifier: BSD-3-Clause
/*
 * Whole writes of a block of n^3 hexahedra through the C interface, as a
 * host would do them, in four modes:
 *
 *   appended  borrowed arrays, written raw into the appended block
 *   text      text arrays: createTextDataArray for every array, then the write
 *   snprintf  the same text file made by an encoder built on snprintf ("%f"
 *             and "%lld"/"%u") and written with stdio: the baseline that the
 *             text path is measured against
 *   bare      the bytes of the appended file written with one write(2) per
 *             run straight from the arrays: the limit for the appended mode
 *
 * The mesh: (n+1)^3 points (Float64 x3), connectivity and offsets (Int64),
 * types (UInt8), per point a Float64 scalar and a Float64 x3 vector, per cell
 * an Int32. Per mode and n it prints the median seconds of the runs, the
 * file's MB/s, values/s, ns per value and the peak memory that the write
 * added (VmHWM after resetting it through /proc/self/clear_refs, less the
 * resident size at the reset): the median of the timed runs, and that of a
 * first, untimed warm-up write (cold: the library's code pages, the
 * allocator's first growth).
 *
 *   whole_write [-d dir] [-r runs] [-m modes] [-c] [-v] n...
 *     -d dir    output directory (default /dev/shm)
 *     -r runs   runs per mode and n (default 5); every run visits every n and
 *               mode, each run starting with the next mode
 *     -m modes  comma-separated list of appended,text,snprintf,bare
 *               (default appended,text)
 *     -c        check that the text and snprintf files, and the appended and
 *               bare files, are byte for byte equal (on the warm-up write)
 *     -v        also print the seconds of every run
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "gridquill.h"

enum { MODE_APPENDED, MODE_TEXT, MODE_SNPRINTF, MODE_BARE, MODE_COUNT };
static const char* const modeNames[MODE_COUNT] = {"appended", "text", "snprintf", "bare"};
enum { VTK_HEXAHEDRON = 12, MAX_RUNS = 101 };

typedef struct {
    uint64_t n, nrPoints, nrCells;
    double* points;
    int64_t* connectivity;
    int64_t* offsets;
    uint8_t* types;
    double* scalar;
    double* vector;
    int32_t* cellId;
} Mesh;

typedef struct {
    double seconds[MAX_RUNS];
    double createSeconds[MAX_RUNS];
    long addedKiB[MAX_RUNS];
    long coldKiB;
    int runs;
    long fileBytes;
} Result;

static void die(const char* what) {
    const char* message = NULL;
    getLastErrorMessage(&message);
    fprintf(stderr, "whole_write: %s failed: %s\n", what, message ? message : "(no message)");
    exit(1);
}

static void* allocate(size_t bytes) {
    void* memory = malloc(bytes);
    if (memory == NULL) {
        fprintf(stderr, "whole_write: out of memory for %zu bytes\n", bytes);
        exit(1);
    }
    return memory;
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* --- memory ------------------------------------------------------------- */

static long statusKiB(const char* field) {
    char line[256];
    long value = -1;
    size_t length = strlen(field);
    FILE* status = fopen("/proc/self/status", "r");
    if (status == NULL) return -1;
    while (fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            value = strtol(line + length + 1, NULL, 10);
            break;
        }
    }
    fclose(status);
    return value;
}

/* Resets the peak resident size to the current one and returns that. */
static long resetPeak(void) {
    FILE* refs = fopen("/proc/self/clear_refs", "w");
    if (refs != NULL) {
        fputs("5", refs);
        fclose(refs);
    }
    return statusKiB("VmRSS");
}

/* --- mesh --------------------------------------------------------------- */

static Mesh buildMesh(uint64_t n) {
    Mesh mesh;
    uint64_t i, j, k, p = 0, c = 0;
    const uint64_t side = n + 1;
    mesh.n = n;
    mesh.nrPoints = side * side * side;
    mesh.nrCells = n * n * n;
    mesh.points = allocate(3 * mesh.nrPoints * sizeof(double));
    mesh.scalar = allocate(mesh.nrPoints * sizeof(double));
    mesh.vector = allocate(3 * mesh.nrPoints * sizeof(double));
    mesh.connectivity = allocate(8 * mesh.nrCells * sizeof(int64_t));
    mesh.offsets = allocate(mesh.nrCells * sizeof(int64_t));
    mesh.types = allocate(mesh.nrCells);
    mesh.cellId = allocate(mesh.nrCells * sizeof(int32_t));
    /* Only exact operations, so that bench/compare.py builds the same values with numpy. */
    for (k = 0; k < side; ++k)
        for (j = 0; j < side; ++j)
            for (i = 0; i < side; ++i, ++p) {
                const double x = (double)i / (double)n, y = (double)j / (double)n,
                             z = (double)k / (double)n;
                mesh.points[3 * p] = x;
                mesh.points[3 * p + 1] = y;
                mesh.points[3 * p + 2] = z;
                mesh.scalar[p] = x * y + z;
                mesh.vector[3 * p] = y - 0.5;
                mesh.vector[3 * p + 1] = 0.5 - x;
                mesh.vector[3 * p + 2] = z * x;
            }
    for (k = 0; k < n; ++k)
        for (j = 0; j < n; ++j)
            for (i = 0; i < n; ++i, ++c) {
                int64_t* h = &mesh.connectivity[8 * c];
                const int64_t base = (int64_t)(i + side * (j + side * k));
                const int64_t dj = (int64_t)side, dk = (int64_t)(side * side);
                h[0] = base;
                h[1] = base + 1;
                h[2] = base + 1 + dj;
                h[3] = base + dj;
                h[4] = base + dk;
                h[5] = base + 1 + dk;
                h[6] = base + 1 + dj + dk;
                h[7] = base + dj + dk;
                mesh.offsets[c] = (int64_t)(8 * (c + 1));
                mesh.types[c] = VTK_HEXAHEDRON;
                mesh.cellId[c] = (int32_t)c;
            }
    return mesh;
}

static void freeMesh(Mesh* mesh) {
    free(mesh->points);
    free(mesh->scalar);
    free(mesh->vector);
    free(mesh->connectivity);
    free(mesh->offsets);
    free(mesh->types);
    free(mesh->cellId);
}

static uint64_t valueCount(const Mesh* mesh) { return 7 * mesh->nrPoints + 11 * mesh->nrCells; }

/* --- gridquill ---------------------------------------------------------- */

typedef struct {
    const void* data;
    uint64_t size;
    const char* name;
    int32_t type;
    int32_t attribute;
    int32_t components;
} MeshArray;

enum { ARRAY_COUNT = 7 };

static void meshArrays(const Mesh* mesh, MeshArray list[ARRAY_COUNT]) {
    const MeshArray all[ARRAY_COUNT] = {
        {mesh->points, 3 * mesh->nrPoints, "points", GQ_DATA_TYPE_FLOAT64, 0, 3},
        {mesh->connectivity, 8 * mesh->nrCells, "connectivity", GQ_DATA_TYPE_INT64, 0, 1},
        {mesh->offsets, mesh->nrCells, "offsets", GQ_DATA_TYPE_INT64, 0, 1},
        {mesh->types, mesh->nrCells, "types", GQ_DATA_TYPE_UINT8, 0, 1},
        {mesh->scalar, mesh->nrPoints, "scalar", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_SCALARS, 1},
        {mesh->vector, 3 * mesh->nrPoints, "vector", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_VECTORS, 3},
        {mesh->cellId, mesh->nrCells, "cell_id", GQ_DATA_TYPE_INT32, GQ_DATA_ATTRIBUTE_SCALARS, 1},
    };
    memcpy(list, all, sizeof all);
}

/* Creates the arrays and the piece, writes, deletes. Returns the seconds of
 * the whole and stores those of the creation alone. */
static double writeGridquill(const Mesh* mesh, int text, const char* path, double* createSeconds) {
    MeshArray list[ARRAY_COUNT];
    GqDataArray* arrays[ARRAY_COUNT];
    GqPiece* piece = NULL;
    double start, created, written;
    int a;
    meshArrays(mesh, list);
    start = now();
    for (a = 0; a < ARRAY_COUNT; ++a) {
        const MeshArray* s = &list[a];
        const bool ok = text ? createTextDataArray(s->data, s->size, s->name, s->type, s->attribute,
                                                   s->components, &arrays[a])
                             : createAppendedDataArray(s->data, s->size, s->name, s->type,
                                                       s->attribute, s->components, &arrays[a]);
        if (!ok) die("creating an array");
    }
    if (!createPiece(&piece) || !setPieceNrPoints(piece, mesh->nrPoints) ||
        !setPieceNrCells(piece, mesh->nrCells) || !setPiecePointDataArray(piece, arrays[0]) ||
        !setPieceCellsConnectivityDataArray(piece, arrays[1]) ||
        !setPieceCellsOffsetDataArray(piece, arrays[2]) ||
        !setPieceCellsTypesDataArray(piece, arrays[3]) ||
        !addPiecePointResultDataArray(piece, arrays[4]) ||
        !addPiecePointResultDataArray(piece, arrays[5]) ||
        !addPieceCellResultDataArray(piece, arrays[6])) {
        die("building the piece");
    }
    created = now();
    if (!writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path)) die("writeVtuFile");
    written = now();
    deletePiece(piece);
    for (a = 0; a < ARRAY_COUNT; ++a) deleteDataArray(arrays[a]);
    *createSeconds = created - start;
    return written - start;
}

/* --- the snprintf baseline ---------------------------------------------- */

/* One malloc'd text per array, as the library keeps it, then the document
 * through stdio. */
static char* snprintfText(const MeshArray* s, size_t* length) {
    const size_t slot = s->type == GQ_DATA_TYPE_FLOAT64 ? 32 : 24;
    size_t capacity = (size_t)s->size * slot, used = 0;
    char* text = allocate(capacity);
    uint64_t i;
    for (i = 0; i < s->size; ++i) {
        int written;
        if (capacity - used < 400) {
            capacity *= 2;
            text = realloc(text, capacity);
            if (text == NULL) die("realloc");
        }
        if (i != 0) text[used++] = ' ';
        switch (s->type) {
            case GQ_DATA_TYPE_FLOAT64:
                written = snprintf(text + used, capacity - used, "%f", ((const double*)s->data)[i]);
                break;
            case GQ_DATA_TYPE_INT64:
                written = snprintf(text + used, capacity - used, "%lld",
                                   (long long)((const int64_t*)s->data)[i]);
                break;
            case GQ_DATA_TYPE_INT32:
                written = snprintf(text + used, capacity - used, "%d", (int)((const int32_t*)s->data)[i]);
                break;
            default:
                written = snprintf(text + used, capacity - used, "%u",
                                   (unsigned)((const uint8_t*)s->data)[i]);
                break;
        }
        used += (size_t)written;
    }
    *length = used;
    return text;
}

static const char* typeName(int32_t type) {
    switch (type) {
        case GQ_DATA_TYPE_FLOAT64: return "Float64";
        case GQ_DATA_TYPE_INT64: return "Int64";
        case GQ_DATA_TYPE_INT32: return "Int32";
        default: return "UInt8";
    }
}

static void putArray(FILE* file, const MeshArray* s, const char* text, size_t length) {
    fprintf(file, "\t\t\t\t<DataArray Name=\"%s\" type=\"%s\" format=\"Ascii\" NumberOfComponents=\"%d\">",
            s->name, typeName(s->type), (int)s->components);
    fwrite(text, 1, length, file);
    fputs("</DataArray>\n", file);
}

static double writeSnprintf(const Mesh* mesh, const char* path, double* createSeconds) {
    MeshArray list[ARRAY_COUNT];
    char* texts[ARRAY_COUNT];
    size_t lengths[ARRAY_COUNT];
    double start, created, written;
    FILE* file;
    int a;
    meshArrays(mesh, list);
    start = now();
    for (a = 0; a < ARRAY_COUNT; ++a) texts[a] = snprintfText(&list[a], &lengths[a]);
    created = now();
    file = fopen(path, "wb");
    if (file == NULL) die("fopen");
    fputs("<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
          "header_type=\"UInt64\">\n\t<UnstructuredGrid>\n", file);
    fprintf(file, "\t\t<Piece NumberOfPoints=\"%" PRIu64 "\" NumberOfCells=\"%" PRIu64 "\">\n",
            mesh->nrPoints, mesh->nrCells);
    fputs("\t\t\t<Points>\n", file);
    putArray(file, &list[0], texts[0], lengths[0]);
    fputs("\t\t\t</Points>\n\t\t\t<Cells>\n", file);
    for (a = 1; a <= 3; ++a) putArray(file, &list[a], texts[a], lengths[a]);
    fputs("\t\t\t</Cells>\n\t\t\t<PointData Scalars=\"scalar\" Vectors=\"vector\">\n", file);
    for (a = 4; a <= 5; ++a) putArray(file, &list[a], texts[a], lengths[a]);
    fputs("\t\t\t</PointData>\n\t\t\t<CellData Scalars=\"cell_id\">\n", file);
    putArray(file, &list[6], texts[6], lengths[6]);
    fputs("\t\t\t</CellData>\n\t\t</Piece>\n\t</UnstructuredGrid>\n</VTKFile>\n\n", file);
    if (fclose(file) != 0) die("fclose");
    written = now();
    for (a = 0; a < ARRAY_COUNT; ++a) free(texts[a]);
    *createSeconds = created - start;
    return written - start;
}

/* --- the bare write -------------------------------------------------------- */

/* The XML around the appended block, taken from a file that gridquill wrote. */
typedef struct {
    char* head;
    size_t headSize;
    char* tail;
    size_t tailSize;
} Frame;

static Frame frameOf(const Mesh* mesh, const char* path) {
    static const char marker[] = "<AppendedData encoding=\"raw\">_";
    MeshArray list[ARRAY_COUNT];
    Frame frame;
    double ignored;
    size_t block = 0, size, i;
    char* file;
    FILE* in;
    int a;
    meshArrays(mesh, list);
    for (a = 0; a < ARRAY_COUNT; ++a) {
        const size_t width = list[a].type == GQ_DATA_TYPE_UINT8   ? 1
                             : list[a].type == GQ_DATA_TYPE_INT32 ? 4
                                                                   : 8;
        block += 8 + width * (size_t)list[a].size;
    }
    writeGridquill(mesh, 0, path, &ignored);
    in = fopen(path, "rb");
    if (in == NULL) die("reading the appended file");
    fseek(in, 0, SEEK_END);
    size = (size_t)ftell(in);
    fseek(in, 0, SEEK_SET);
    file = allocate(size);
    if (fread(file, 1, size, in) != size) die("reading the appended file");
    fclose(in);
    unlink(path);
    for (i = 0; i + sizeof marker - 1 <= size; ++i)
        if (memcmp(file + i, marker, sizeof marker - 1) == 0) break;
    frame.headSize = i + sizeof marker - 1;
    frame.head = allocate(frame.headSize);
    memcpy(frame.head, file, frame.headSize);
    frame.tailSize = size - frame.headSize - block;
    frame.tail = allocate(frame.tailSize);
    memcpy(frame.tail, file + frame.headSize + block, frame.tailSize);
    free(file);
    return frame;
}

static void writeAll(int fd, const void* data, size_t size) {
    const char* bytes = data;
    while (size != 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done <= 0) die("write");
        bytes += done;
        size -= (size_t)done;
    }
}

static double writeBare(const Mesh* mesh, const Frame* frame, const char* path) {
    MeshArray list[ARRAY_COUNT];
    double start = now();
    int a, fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) die("open");
    meshArrays(mesh, list);
    writeAll(fd, frame->head, frame->headSize);
    for (a = 0; a < ARRAY_COUNT; ++a) {
        const uint64_t width = list[a].type == GQ_DATA_TYPE_UINT8   ? 1
                               : list[a].type == GQ_DATA_TYPE_INT32 ? 4
                                                                     : 8;
        const uint64_t bytes = width * list[a].size;
        writeAll(fd, &bytes, 8);
        writeAll(fd, list[a].data, (size_t)bytes);
    }
    writeAll(fd, frame->tail, frame->tailSize);
    if (close(fd) != 0) die("close");
    return now() - start;
}

/* --- driver ------------------------------------------------------------- */

static int compareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static int compareLongs(const void* a, const void* b) {
    const long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}

static double medianOf(const double* values, int count) {
    double sorted[MAX_RUNS];
    memcpy(sorted, values, (size_t)count * sizeof *values);
    qsort(sorted, (size_t)count, sizeof *sorted, compareDoubles);
    return count % 2 ? sorted[count / 2] : 0.5 * (sorted[count / 2 - 1] + sorted[count / 2]);
}

static long medianLong(const long* values, int count) {
    long sorted[MAX_RUNS];
    memcpy(sorted, values, (size_t)count * sizeof *values);
    qsort(sorted, (size_t)count, sizeof *sorted, compareLongs);
    return sorted[count / 2];
}

static long fileSize(const char* path) {
    long size;
    FILE* file = fopen(path, "rb");
    if (file == NULL) return -1;
    fseek(file, 0, SEEK_END);
    size = ftell(file);
    fclose(file);
    return size;
}

static int sameFiles(const char* a, const char* b) {
    FILE* fa = fopen(a, "rb");
    FILE* fb = fopen(b, "rb");
    int same = fa != NULL && fb != NULL;
    static char ba[1 << 16], bb[1 << 16];
    while (same) {
        const size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
        if (na != nb || memcmp(ba, bb, na) != 0) same = 0;
        if (na == 0) break;
    }
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return same;
}

/* Whether the files of two modes hold the same bytes, said either way. */
static int reportSameFiles(char paths[][4096], int a, int b, uint64_t n) {
    if (!sameFiles(paths[a], paths[b])) {
        fprintf(stderr, "whole_write: %s and %s files differ for n=%" PRIu64 "\n", modeNames[a],
                modeNames[b], n);
        return 0;
    }
    printf("# n=%" PRIu64 ": %s and %s files are byte for byte equal\n", n, modeNames[a],
           modeNames[b]);
    return 1;
}

enum { MAX_SIZES = 16 };

static double runMode(int m, const Mesh* mesh, const Frame* frame, const char* path,
                      double* createSeconds) {
    *createSeconds = 0;
    switch (m) {
        case MODE_APPENDED: return writeGridquill(mesh, 0, path, createSeconds);
        case MODE_TEXT: return writeGridquill(mesh, 1, path, createSeconds);
        case MODE_BARE: return writeBare(mesh, frame, path);
        default: return writeSnprintf(mesh, path, createSeconds);
    }
}

int main(int argc, char** argv) {
    const char* dir = "/dev/shm";
    int runs = 5, check = 0, verbose = 0, option, m, r, k, sizeCount;
    int enabled[MODE_COUNT] = {1, 1, 0, 0};
    char paths[MODE_COUNT][4096];
    static Mesh meshes[MAX_SIZES];
    static Frame frames[MAX_SIZES];
    static Result results[MAX_SIZES][MODE_COUNT];

    while ((option = getopt(argc, argv, "d:r:m:cv")) != -1) {
        switch (option) {
            case 'd': dir = optarg; break;
            case 'r': runs = atoi(optarg); break;
            case 'c': check = 1; break;
            case 'v': verbose = 1; break;
            case 'm': {
                char* list = optarg;
                char* name;
                memset(enabled, 0, sizeof enabled);
                while ((name = strtok(list, ",")) != NULL) {
                    list = NULL;
                    for (m = 0; m < MODE_COUNT; ++m)
                        if (strcmp(name, modeNames[m]) == 0) enabled[m] = 1;
                }
                break;
            }
            default:
                fprintf(stderr, "usage: %s [-d dir] [-r runs] [-m appended,text,snprintf,bare] [-c] [-v] n...\n",
                        argv[0]);
                return 2;
        }
    }
    sizeCount = argc - optind;
    if (runs < 1 || runs > MAX_RUNS || sizeCount < 1 || sizeCount > MAX_SIZES) {
        fprintf(stderr, "usage: %s [-d dir] [-r runs 1..%d] [-m modes] [-c] n... (1..%d sizes)\n",
                argv[0], MAX_RUNS, MAX_SIZES);
        return 2;
    }
    for (m = 0; m < MODE_COUNT; ++m)
        snprintf(paths[m], sizeof paths[m], "%s/whole_write-%ld-%s.vtu", dir, (long)getpid(),
                 modeNames[m]);
    /* All sizes are built first and visited in every run, so that a change
     * of load on a shared machine hits every size and mode alike. */
    for (k = 0; k < sizeCount; ++k) {
        meshes[k] = buildMesh(strtoull(argv[optind + k], NULL, 10));
        if (enabled[MODE_BARE]) frames[k] = frameOf(&meshes[k], paths[MODE_BARE]);
    }

    /* Run -1 is a warm-up: code pages, the allocator's first growth and the
     * first touch of the sink's buffer belong to no write. What it added is
     * kept as the cold figure, and with -c its files are compared. */
    for (r = -1; r < runs; ++r) {
        for (k = 0; k < sizeCount; ++k) {
            const int size = (k + (r < 0 ? 0 : r)) % sizeCount;
            int turn;
            /* Each run starts with the next mode, so that none always follows the same one. */
            for (turn = 0; turn < MODE_COUNT; ++turn) {
                Result* result;
                double seconds, createSeconds;
                long before;
                m = (turn + r + 1) % MODE_COUNT;
                result = &results[size][m];
                if (!enabled[m]) continue;
                unlink(paths[m]);
                before = resetPeak();
                seconds = runMode(m, &meshes[size], &frames[size], paths[m], &createSeconds);
                if (r < 0) {
                    result->coldKiB = statusKiB("VmHWM") - before;
                } else {
                    result->addedKiB[result->runs] = statusKiB("VmHWM") - before;
                    result->seconds[result->runs] = seconds;
                    result->createSeconds[result->runs] = createSeconds;
                    ++result->runs;
                    if (verbose)
                        printf("# run %d %s n=%" PRIu64 ": create %.4f s, total %.4f s\n", r, modeNames[m],
                               meshes[size].n, createSeconds, seconds);
                }
                result->fileBytes = fileSize(paths[m]);
                if (check && r < 0 && m == MODE_BARE && enabled[MODE_APPENDED] &&
                    !reportSameFiles(paths, MODE_APPENDED, MODE_BARE, meshes[size].n)) {
                    return 1;
                }
                if (check && r < 0 && m == MODE_SNPRINTF && enabled[MODE_TEXT] &&
                    !reportSameFiles(paths, MODE_TEXT, MODE_SNPRINTF, meshes[size].n)) {
                    return 1;
                }
                /* tmpfs files are memory too; the warm-up keeps them for the checks. */
                if (r >= 0) unlink(paths[m]);
            }
            if (r < 0)
                for (m = 0; m < MODE_COUNT; ++m) unlink(paths[m]);
        }
    }

    printf("%-9s %5s %10s %11s %9s %9s %9s %9s %9s %8s %10s %9s\n", "mode", "n", "cells", "values",
           "file_MB", "create_s", "total_s", "MB/s", "Mvalue/s", "ns/value", "added_KiB",
           "cold_KiB");
    for (k = 0; k < sizeCount; ++k) {
        const Mesh* mesh = &meshes[k];
        for (m = 0; m < MODE_COUNT; ++m) {
            const Result* result = &results[k][m];
            double seconds, values;
            if (!enabled[m]) continue;
            seconds = medianOf(result->seconds, result->runs);
            values = (double)valueCount(mesh);
            printf("%-9s %5" PRIu64 " %10" PRIu64 " %11.0f %9.2f %9.4f %9.4f %9.0f %9.2f %8.2f %10ld %9ld\n",
                   modeNames[m], mesh->n, mesh->nrCells, values, (double)result->fileBytes / 1e6,
                   medianOf(result->createSeconds, result->runs), seconds,
                   (double)result->fileBytes / 1e6 / seconds, values / seconds / 1e6,
                   seconds / values * 1e9, medianLong(result->addedKiB, result->runs),
                   result->coldKiB);
        }
    }
    for (k = 0; k < sizeCount; ++k) {
        free(frames[k].head);
        free(frames[k].tail);
        freeMesh(&meshes[k]);
    }
    return 0;
}
