/* SPDX-License-Identifier: BSD-3-Clause */
/*
 * Writes a fixed corpus of files through the public interface into the
 * directory given as its argument. The files depend on nothing but the
 * library: every value is made from integers or bit patterns, never by
 * floating arithmetic, so that a build for any host must write them byte
 * for byte as on any other. Plain C99 and the public header only.
 *
 *   types-{text,appended}-{le,be}.vtu  every type with its extremes, ±0,
 *                                      ±inf, NaNs, subnormals
 *   pieces-{le,be}.vtu                 three pieces mixing text and
 *                                      appended arrays, shared arrays
 *   large-appended-{le,be}.vtu         arrays of 64 KiB and more, which the
 *                                      file goes round its buffer for
 *   large-text.vtu                     a text array over 32 MiB
 *   series-{le,be}.pvd                 collections with extreme steps: the
 *                                      first in the exact form (0 beside
 *                                      1e-7), the second in six decimals
 */
#include <gridquill.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Set once by main before anything is written; pathOf puts it in front of every file name. */
static const char* outputDir;

/* Ends the process with status 1 and never returns, so callers go on after a check as if the call
   had succeeded. The message stays NULL if the library leaves it so, and the fallback text then
   keeps NULL away from %s. */
static void fail(const char* what) {
    const char* message = NULL;
    getLastErrorMessage(&message);
    fprintf(stderr, "corpus: %s failed: %s\n", what, message ? message : "(no message)");
    exit(1);
}

/* The do/while makes the macro a single statement that takes its own semicolon, also under an if.
   The call is evaluated once, and #call puts its source text in the message. */
#define CHECK(call)                \
    do {                           \
        if (!(call)) fail(#call);  \
    } while (0)

/* Records are freed at the end, after the last write that uses them. */
static GqDataArray* arrays[128];
/* A full run registers 63 arrays: 16 for each of the two typesPiece calls, 13 in writePieces, 14
   in writeLargeAppended and 4 in writeLargeText. */
static size_t arrayCount;
static GqPiece* pieces[16];
/* A full run makes 8 pieces (2, 3, 2 and 1) for the 16 slots; raise the size of pieces when adding
   more than 8. */
static size_t pieceCount;

/* Takes over the array until the end of main and hands the same pointer back, so that creation can
   stand inside an argument list. Each array is entered once however many pieces use it, which is
   what lets main delete each exactly once. */
static GqDataArray* keep(GqDataArray* array) {
    if (arrayCount == sizeof arrays / sizeof arrays[0]) {
        fprintf(stderr, "corpus: too many arrays\n");
        exit(1);
    }
    arrays[arrayCount++] = array;
    return array;
}

/* The size is a count of values, not of bytes or tuples: 16 points of 3 components are passed as
   48. The result belongs to arrays[], so callers must not delete it. */
static GqDataArray* textArray(const void* data, uint64_t size, const char* name, int32_t type,
                              int32_t attribute, int32_t components) {
    GqDataArray* array = NULL;
    CHECK(createTextDataArray(data, size, name, type, attribute, components, &array));
    return keep(array);
}

/* Same arguments as textArray, but here the callers leave the data in place until the last write
   that uses the array: it is either static or, in writeLargeAppended, freed after both files. */
static GqDataArray* appendedArray(const void* data, uint64_t size, const char* name,
                                  int32_t type, int32_t attribute, int32_t components) {
    GqDataArray* array = NULL;
    CHECK(createAppendedDataArray(data, size, name, type, attribute, components, &array));
    return keep(array);
}

/* Lets typesPiece build the same piece in either form, so that the text and appended files hold
   the same values. */
static GqDataArray* makeArray(int appended, const void* data, uint64_t size, const char* name,
                              int32_t type, int32_t attribute, int32_t components) {
    return appended ? appendedArray(data, size, name, type, attribute, components)
                    : textArray(data, size, name, type, attribute, components);
}

/* Registers the piece for deletion at the end and gives it its sizes and its four required arrays.
   The piece does not own the arrays, so one array may be passed to several pieces, as writePieces
   does with hexaAppended[1]. Result arrays are added by the caller afterwards. */
static GqPiece* makePiece(uint64_t points, uint64_t cells, GqDataArray* coordinates,
                          GqDataArray* connectivity, GqDataArray* offsets, GqDataArray* types) {
    GqPiece* piece = NULL;
    CHECK(createPiece(&piece));
    pieces[pieceCount++] = piece;
    CHECK(setPieceNrPoints(piece, points));
    CHECK(setPieceNrCells(piece, cells));
    CHECK(setPiecePointDataArray(piece, coordinates));
    CHECK(setPieceCellsConnectivityDataArray(piece, connectivity));
    CHECK(setPieceCellsOffsetDataArray(piece, offsets));
    CHECK(setPieceCellsTypesDataArray(piece, types));
    return piece;
}

/* Returns a static buffer that the next call overwrites, so a path must be used before another is
   asked for. Each caller here passes it straight to one write. */
static const char* pathOf(const char* name) {
    static char path[4096];
    /* snprintf returns the length it wanted to write, so a result of 4096 or more means the path
       was cut. A negative error result turns into a huge size_t and is caught by the same test. */
    if ((size_t)snprintf(path, sizeof path, "%s/%s", outputDir, name) >= sizeof path) {
        fprintf(stderr, "corpus: output directory name too long\n");
        exit(1);
    }
    return path;
}

static void writeGrid(const char* name, GqPiece* const* list, uint64_t count, uint32_t order) {
    if (!writeVtuFile(list, count, order, pathOf(name))) fail(name);
}

/* A fixed sequence of 64-bit words (splitmix64). */
static uint64_t state = 0x5EED0F0C0A905ULL;
/* All random values come from this one state, so each file depends on how many words were drawn
   before it. Adding, removing or reordering a draw changes everything generated later, and the
   order of the calls in main is part of the corpus. The arithmetic is unsigned and wraps the same
   way on every host. */
static uint64_t nextWord(void) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

/* The bits of a double in [2^-3, 2^10) with a random mantissa, as a buffer
 * of Float64 values holds them. */
static uint64_t coordinateBits(void) {
    /* Drawn in a statement of its own: C does not fix the order of two calls within one
       expression, so the two words could otherwise change places between compilers. */
    const uint64_t word = nextWord();
    /* The exponent field is 1020 to 1032, which less the bias of 1023 gives powers -3 to 9. A
       remainder of 3, for example, gives 1023 and a value in [1, 2). The shift by 12 leaves the 52
       mantissa bits, and the sign bit stays 0. */
    return ((uint64_t)(1020 + word % 13) << 52) | (nextWord() >> 12);
}

/* Exits when memory runs out, so callers use the block unchecked. They own it and free it
   themselves. */
static void* allocate(size_t count, size_t size) {
    void* block = calloc(count, size);
    if (block == NULL) {
        fprintf(stderr, "corpus: out of memory\n");
        exit(1);
    }
    return block;
}

/* ------------------------------------------------------------------------ */
/* Every type with its extremes                                              */
/* ------------------------------------------------------------------------ */

enum { kTypePoints = 16, kTypeCells = 4 };

/* Seven values are listed here and in the other arrays up to int32s; fillTypeValues fills the rest
   from index 7. Listing more means moving that start, or the loop overwrites them. */
static int8_t int8s[kTypePoints] = {INT8_MIN, -1, 0, 1, INT8_MAX, 42, -100};
static uint8_t uint8s[kTypePoints] = {0, 1, 127, 128, 254, UINT8_MAX, 10};
/* 0x0102, like 0x01020304 and its longer form below, has a different value in each byte, so a
   wrong or missing byte swap shows in the file. */
static int16_t int16s[kTypePoints] = {INT16_MIN, -1, 0, 1, INT16_MAX, 0x0102, -1234};
static uint16_t uint16s[kTypePoints] = {0, 1, 0x7FFF, 0x8000, 0xFFFE, UINT16_MAX, 0x0102};
static int32_t int32s[kTypePoints] = {INT32_MIN, -1, 0, 1, INT32_MAX, 0x01020304, -99999999};
/* Only six values are listed, so this array has its own fill loop starting at 6. */
static uint32_t uint32s[kTypePoints] = {0, 1, 0x7FFFFFFFU, 0x80000000U, UINT32_MAX, 0x01020304U};
/* Nine values are listed, as in uint64s, and the fill starts at 9. The last three lie at changes
   of digit count: 99999999 has 8 digits, 100000000 has 9, and 9999999999999999 is the largest
   number of 16. */
static int64_t int64s[kTypePoints] = {INT64_MIN, -1, 0, 1, INT64_MAX, 0x0102030405060708LL,
                                      -99999999, 100000000, -9999999999999999LL};
static uint64_t uint64s[kTypePoints] = {0, 1, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL,
                                        UINT64_MAX, 0x0102030405060708ULL, 99999999, 100000000,
                                        10000000000000000000ULL};
/* Float32 and Float64 values by their bits. */
static uint32_t float32s[kTypePoints] = {
    0x00000000U, /* +0 */
    0x80000000U, /* -0 */
    0x7F800000U, /* +inf */
    0xFF800000U, /* -inf */
    0x7FC00000U, /* quiet NaN */
    0xFFC00001U, /* negative NaN with a payload */
    0x7F800001U, /* signalling NaN */
    0x00000001U, /* smallest subnormal */
    0x00800000U, /* smallest normal */
    0x7F7FFFFFU, /* largest finite */
    0xFF7FFFFFU, /* its negative */
    0x3DCCCCCDU, /* 0.1 */
    0x3F800000U, /* 1 */
    0x5F800000U, /* 2^64 */
    0x3F7FFFFFU, /* just below 1 */
    0xC2F6E979U, /* -123.456 */
};
/* Held as integers so that the exact bits reach the library. Passing a signalling NaN through a
   double variable could make it quiet on some hosts, and the files would then differ. */
static uint64_t float64s[kTypePoints] = {
    0x0000000000000000ULL, /* +0 */
    0x8000000000000000ULL, /* -0 */
    0x7FF0000000000000ULL, /* +inf */
    0xFFF0000000000000ULL, /* -inf */
    0x7FF8000000000000ULL, /* quiet NaN */
    0xFFF8000000000001ULL, /* negative NaN with a payload */
    0x7FF0000000000001ULL, /* signalling NaN */
    0x0000000000000001ULL, /* smallest subnormal */
    0x0010000000000000ULL, /* smallest normal */
    0x7FEFFFFFFFFFFFFFULL, /* largest finite */
    0xFFEFFFFFFFFFFFFFULL, /* its negative */
    0x3FB999999999999AULL, /* 0.1 */
    0x43F0000000000000ULL, /* 2^64 */
    0x3EA0C6F7A0B5ED8DULL, /* 5e-7, half a millionth */
    0x412E847FFFFFFFEFULL, /* just below 999999.9999995 */
    0x3FEFFFFFFFFFFFFFULL, /* just below 1 */
};

/* Four tetrahedra on 16 points. */
static uint64_t typeCoordinates[3 * kTypePoints];
/* Filled with 0 to 15 by fillTypeValues, so each cell has four points of its own. */
static int64_t typeConnectivity[kTypePoints];
/* Each offset is the end of its cell in the connectivity: the second tetrahedron takes entries 4
   to 7 and ends at 8. The last offset equals the length of the connectivity. */
static int64_t typeOffsets[kTypeCells] = {4, 8, 12, 16};
/* 10 is VTK's cell type for a tetrahedron. */
static uint8_t typeCellTypes[kTypeCells] = {10, 10, 10, 10};
static int32_t typeCellIds[kTypeCells] = {INT32_MIN, -1, 0, INT32_MAX};

/* Must run before the first typesPiece, since the arrays made there take their values from these
   buffers, and only once, since a second run would draw new words. */
static void fillTypeValues(void) {
    size_t i;
    for (i = 7; i < kTypePoints; ++i) {
        /* One word serves five columns, each taking its low bits. The cast to the unsigned type
           cuts the word to width, and the signed cast then reads the same bits: a low byte of 0xFE
           gives 254 in uint8s and -2 in int8s. */
        const uint64_t word = nextWord();
        int8s[i] = (int8_t)(uint8_t)word;
        uint8s[i] = (uint8_t)word;
        int16s[i] = (int16_t)(uint16_t)word;
        uint16s[i] = (uint16_t)word;
        int32s[i] = (int32_t)(uint32_t)word;
    }
    for (i = 6; i < kTypePoints; ++i) uint32s[i] = (uint32_t)nextWord();
    for (i = 9; i < kTypePoints; ++i) {
        /* Two draws a turn, the signed value first. Splitting this into two loops would give both
           columns other values. */
        int64s[i] = (int64_t)nextWord();
        uint64s[i] = nextWord();
    }
    for (i = 0; i < 3 * kTypePoints; ++i) typeCoordinates[i] = coordinateBits();
    for (i = 0; i < kTypePoints; ++i) typeConnectivity[i] = (int64_t)i;
}

/* Builds one piece of 16 points and 4 cells that carries every data type. Each call makes new
   array records over the same static buffers, so the two calls in main differ only in how the data
   is stored. */
static GqPiece* typesPiece(int appended) {
    /* C leaves open in which order these four arguments are evaluated. That cannot change the
       files, because the calls draw no random words and only their places in arrays[] may differ. */
    GqPiece* piece = makePiece(
        kTypePoints, kTypeCells,
        makeArray(appended, typeCoordinates, 3 * kTypePoints, "points", GQ_DATA_TYPE_FLOAT64, 0, 3),
        makeArray(appended, typeConnectivity, kTypePoints, "connectivity", GQ_DATA_TYPE_INT64, 0,
                  1),
        makeArray(appended, typeOffsets, kTypeCells, "offsets", GQ_DATA_TYPE_INT64, 0, 1),
        makeArray(appended, typeCellTypes, kTypeCells, "types", GQ_DATA_TYPE_UINT8, 0, 1));
    /* One row for each point array, added in this order. Every buffer holds kTypePoints values,
       one for each point, and the type must match the element size of the buffer. */
    const struct {
        const void* data;
        const char* name;
        int32_t type;
    } columns[] = {
        {int8s, "int8", GQ_DATA_TYPE_INT8},       {uint8s, "uint8", GQ_DATA_TYPE_UINT8},
        {int16s, "int16", GQ_DATA_TYPE_INT16},    {uint16s, "uint16", GQ_DATA_TYPE_UINT16},
        {int32s, "int32", GQ_DATA_TYPE_INT32},    {uint32s, "uint32", GQ_DATA_TYPE_UINT32},
        {int64s, "int64", GQ_DATA_TYPE_INT64},    {uint64s, "uint64", GQ_DATA_TYPE_UINT64},
        {float32s, "float32", GQ_DATA_TYPE_FLOAT32}, {float64s, "float64", GQ_DATA_TYPE_FLOAT64},
    };
    size_t i;
    for (i = 0; i < sizeof columns / sizeof columns[0]; ++i) {
        CHECK(addPiecePointResultDataArray(
            piece, makeArray(appended, columns[i].data, kTypePoints, columns[i].name,
                             columns[i].type, GQ_DATA_ATTRIBUTE_SCALARS, 1)));
    }
    /* The same values as one tuple of four per cell. */
    CHECK(addPieceCellResultDataArray(
        piece, makeArray(appended, float64s, kTypePoints, "float64 quads", GQ_DATA_TYPE_FLOAT64,
                         GQ_DATA_ATTRIBUTE_NONE, 4)));
    /* One value for each of the four cells, whereas the array before it spends its 16 values as 4
       cells of 4 components. */
    CHECK(addPieceCellResultDataArray(
        piece, makeArray(appended, typeCellIds, kTypeCells, "cell id", GQ_DATA_TYPE_INT32,
                         GQ_DATA_ATTRIBUTE_SCALARS, 1)));
    return piece;
}

/* ------------------------------------------------------------------------ */
/* Several pieces, text and appended mixed, arrays shared between pieces    */
/* ------------------------------------------------------------------------ */

static float tetraCoordinates[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
static int32_t tetraConnectivity[4] = {0, 1, 2, 3};
/* Int32 here, while the hexahedron below uses UInt32 connectivity, UInt64 offsets and Int8 types,
   so that one file mixes several index types. */
static int32_t tetraOffsets[1] = {4};
static uint8_t tetraType[1] = {10};
/* Eight points of three coordinates, as Float64 bits. Zero until writePieces fills them. */
static uint64_t hexaCoordinates[24];
static uint32_t hexaConnectivity[8] = {0, 1, 2, 3, 4, 5, 6, 7};
static uint64_t hexaOffsets[1] = {8};
/* 12 is VTK's cell type for a hexahedron. */
static int8_t hexaType[1] = {12};
static int16_t pointLabels[8] = {-8, -7, -6, -5, 5, 6, 7, INT16_MAX};
/* Serves twice: as the text array "velocity" of the second piece and as the appended points of the
   third. */
static uint64_t velocities[24];

/* Makes a tetrahedron in text, a hexahedron in appended form and a third piece that mixes both and
   borrows arrays from the first two. The random buffers are filled first, because the arrays are
   created from them. */
static void writePieces(void) {
    size_t i;
    GqDataArray* tetraText[4];
    GqDataArray* hexaAppended[4];
    GqDataArray* labels;
    GqDataArray* velocity;
    GqPiece* list[3];
    for (i = 0; i < 24; ++i) {
        /* Each turn draws three words, two for the coordinate and one for the velocity. */
        hexaCoordinates[i] = coordinateBits();
        /* Any finite value, up to 309 integer digits. */
        velocities[i] = nextWord();
        /* An exponent field of 0x7FF means infinity or NaN. Flipping bit 62, its top bit, turns it
           into 0x3FF, which leaves a finite value of magnitude 1 to below 2 with the same sign and
           mantissa. */
        if ((velocities[i] >> 52 & 0x7FF) == 0x7FF) velocities[i] ^= 1ULL << 62;
    }
    tetraText[0] = textArray(tetraCoordinates, 12, "points", GQ_DATA_TYPE_FLOAT32, 0, 3);
    tetraText[1] = textArray(tetraConnectivity, 4, "connectivity", GQ_DATA_TYPE_INT32, 0, 1);
    tetraText[2] = textArray(tetraOffsets, 1, "offsets", GQ_DATA_TYPE_INT32, 0, 1);
    tetraText[3] = textArray(tetraType, 1, "types", GQ_DATA_TYPE_UINT8, 0, 1);
    hexaAppended[0] = appendedArray(hexaCoordinates, 24, "points", GQ_DATA_TYPE_FLOAT64, 0, 3);
    hexaAppended[1] = appendedArray(hexaConnectivity, 8, "connectivity", GQ_DATA_TYPE_UINT32, 0, 1);
    hexaAppended[2] = appendedArray(hexaOffsets, 1, "offsets", GQ_DATA_TYPE_UINT64, 0, 1);
    hexaAppended[3] = appendedArray(hexaType, 1, "types", GQ_DATA_TYPE_INT8, 0, 1);
    labels = appendedArray(pointLabels, 8, "label", GQ_DATA_TYPE_INT16, GQ_DATA_ATTRIBUTE_SCALARS,
                           1);
    velocity = textArray(velocities, 24, "velocity", GQ_DATA_TYPE_FLOAT64,
                         GQ_DATA_ATTRIBUTE_VECTORS, 3);

    list[0] = makePiece(4, 1, tetraText[0], tetraText[1], tetraText[2], tetraText[3]);
    list[1] = makePiece(8, 1, hexaAppended[0], hexaAppended[1], hexaAppended[2], hexaAppended[3]);
    CHECK(addPiecePointResultDataArray(list[1], labels));
    CHECK(addPiecePointResultDataArray(list[1], velocity));
    /* Appended and text arrays in one piece, and one array listed twice. */
    list[2] = makePiece(8, 1, appendedArray(velocities, 24, "points", GQ_DATA_TYPE_FLOAT64, 0, 3),
                        hexaAppended[1],
                        textArray(hexaOffsets, 1, "offsets", GQ_DATA_TYPE_UINT64, 0, 1),
                        textArray(hexaType, 1, "types", GQ_DATA_TYPE_INT8, 0, 1));
    CHECK(addPiecePointResultDataArray(list[2], labels));
    CHECK(addPiecePointResultDataArray(list[2], labels));
    /* The offsets array of the first piece doubles as a cell result here. It fits because it has
       one value and this piece has one cell. */
    CHECK(addPieceCellResultDataArray(list[2], tetraText[2]));
    writeGrid("pieces-le.vtu", list, 3, GQ_BYTE_ORDER_LITTLE_ENDIAN);
    writeGrid("pieces-be.vtu", list, 3, GQ_BYTE_ORDER_BIG_ENDIAN);
}

/* ------------------------------------------------------------------------ */
/* Large arrays                                                              */
/* ------------------------------------------------------------------------ */

enum { kLargePoints = 12000, kLargeCells = 2000 };

/* Two pieces of 12000 points and 2000 hexahedra, each with its own array records over the same
   seven buffers. The buffers are filled completely before the first record is made. */
static void writeLargeAppended(void) {
    uint64_t* coordinates = allocate(3 * kLargePoints, sizeof *coordinates);
    int64_t* connectivity = allocate(8 * kLargeCells, sizeof *connectivity);
    int64_t* offsets = allocate(kLargeCells, sizeof *offsets);
    uint8_t* types = allocate(kLargeCells, sizeof *types);
    uint32_t* temperature = allocate(kLargePoints, sizeof *temperature);
    uint16_t* flags = allocate(4 * kLargePoints, sizeof *flags);
    int32_t* ids = allocate(kLargeCells, sizeof *ids);
    GqPiece* list[2];
    size_t i;
    for (i = 0; i < 3 * kLargePoints; ++i) coordinates[i] = coordinateBits();
    /* The remainder keeps every index within 0 to 11999. The cells have no sensible shape and may
       name a point twice; only the bytes matter here. */
    for (i = 0; i < 8 * kLargeCells; ++i) connectivity[i] = (int64_t)(nextWord() % kLargePoints);
    for (i = 0; i < kLargeCells; ++i) {
        /* Cell 0 ends at 8 and the last at 16000, the length of the connectivity. */
        offsets[i] = (int64_t)(8 * (i + 1));
        types[i] = 12;
        ids[i] = (int32_t)(uint32_t)nextWord();
    }
    /* Random bits taken as Float32, so NaNs and infinities may occur. They are moved only as
       integers here, which keeps their bits. */
    for (i = 0; i < kLargePoints; ++i) temperature[i] = (uint32_t)nextWord();
    for (i = 0; i < 4 * kLargePoints; ++i) flags[i] = (uint16_t)nextWord();

    for (i = 0; i < 2; ++i) {
        /* 288000 and 128000 bytes, then 16000, 2000 and 48000; 96000. */
        list[i] = makePiece(
            kLargePoints, kLargeCells,
            appendedArray(coordinates, 3 * kLargePoints, "points", GQ_DATA_TYPE_FLOAT64, 0, 3),
            appendedArray(connectivity, 8 * kLargeCells, "connectivity", GQ_DATA_TYPE_INT64, 0, 1),
            appendedArray(offsets, kLargeCells, "offsets", GQ_DATA_TYPE_INT64, 0, 1),
            appendedArray(types, kLargeCells, "types", GQ_DATA_TYPE_UINT8, 0, 1));
        CHECK(addPiecePointResultDataArray(
            list[i], appendedArray(temperature, kLargePoints, "temperature", GQ_DATA_TYPE_FLOAT32,
                                   GQ_DATA_ATTRIBUTE_SCALARS, 1)));
        CHECK(addPiecePointResultDataArray(
            list[i], appendedArray(flags, 4 * kLargePoints, "flags", GQ_DATA_TYPE_UINT16, 0, 4)));
        CHECK(addPieceCellResultDataArray(
            list[i], appendedArray(ids, kLargeCells, "id", GQ_DATA_TYPE_INT32, 0, 1)));
    }
    writeGrid("large-appended-le.vtu", list, 2, GQ_BYTE_ORDER_LITTLE_ENDIAN);
    writeGrid("large-appended-be.vtu", list, 2, GQ_BYTE_ORDER_BIG_ENDIAN);
    /* Written: the buffers may go (their records stay until the end). */
    free(coordinates);
    free(connectivity);
    free(offsets);
    free(types);
    free(temperature);
    free(flags);
    free(ids);
}

/* 3.75 million coordinates below 1024: about 36.7 MB (35 MiB) of text. */
enum { kTextPoints = 1250000 };

/* Writes one piece whose points are nearly the whole file: its single cell is a vertex (VTK type
   1) on point 0, and the other points belong to no cell. */
static void writeLargeText(void) {
    static const int64_t connectivity[1] = {0};
    static const int64_t offsets[1] = {1};
    static const uint8_t vertex[1] = {1};
    uint64_t* coordinates = allocate(3 * (size_t)kTextPoints, sizeof *coordinates);
    GqDataArray* points;
    GqPiece* piece;
    size_t i;
    for (i = 0; i < 3 * (size_t)kTextPoints; ++i) coordinates[i] = coordinateBits();
    points =
        textArray(coordinates, 3 * (uint64_t)kTextPoints, "points", GQ_DATA_TYPE_FLOAT64, 0, 3);
    /* Freed before the file is written, which holds only because a text array no longer needs its
       source once it is created. An appended array in its place would need the buffer until after
       writeGrid. */
    free(coordinates);
    piece = makePiece(kTextPoints, 1, points,
                      textArray(connectivity, 1, "connectivity", GQ_DATA_TYPE_INT64, 0, 1),
                      textArray(offsets, 1, "offsets", GQ_DATA_TYPE_INT64, 0, 1),
                      textArray(vertex, 1, "types", GQ_DATA_TYPE_UINT8, 0, 1));
    writeGrid("large-text.vtu", &piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN);
}

/* ------------------------------------------------------------------------ */
/* Collections                                                               */
/* ------------------------------------------------------------------------ */

static float floatOf(uint32_t bits) {
    float value;
    /* Copies the bits into a float of the same size. Assigning the integer would convert its
       value, so that 0x3DCCCCCD would become about a billion instead of 0.1. */
    memcpy(&value, &bits, sizeof value);
    return value;
}

/* Both collections share one set of items, which this function frees itself, as they are not
   entered in arrays or pieces. The steps are given by their bits, so that -0, the infinities and
   the smallest subnormal arrive exactly. The file names serve only as text: some, such as the one
   with spaces, name files that this program does not write. */
static void writeSeries(void) {
    static const struct {
        uint32_t step;
        int32_t part;
        const char* file;
    } entries[] = {
        {0x00000000U, 0, "types-appended-le.vtu"},
        {0x80000000U, -1, "types-appended-be.vtu"},
        {0x3DCCCCCDU, 1, "pieces-le.vtu"},       /* 0.1 */
        {0x33D6BF95U, INT32_MIN, "pieces-be.vtu"}, /* 1e-7 */
        {0x7F7FFFFFU, INT32_MAX, "large-text.vtu"},
        {0x7F800000U, 2, "sub dir/with spaces.vtu"},
        {0xFF800000U, 3, "caf\xc3\xa9.vtu"},
        {0x00000001U, 4, ""},
        {0xC2F6E979U, 5, "../relative/large-appended-le.vtu"},
    };
    GqPvdItem* items[sizeof entries / sizeof entries[0]];
    size_t i;
    for (i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
        CHECK(createPvdItem(floatOf(entries[i].step), entries[i].part, entries[i].file, &items[i]));
    }
    if (!writePvdFile(items, sizeof items / sizeof items[0], GQ_BYTE_ORDER_LITTLE_ENDIAN,
                      pathOf("series-le.pvd"))) {
        fail("series-le.pvd");
    }
    /* Only the first three items, with the steps 0, -0 and 0.1. Leaving out the fourth, 1e-7, is
       what brings the six-decimal form, so the order of the entries matters. */
    if (!writePvdFile(items, 3, GQ_BYTE_ORDER_BIG_ENDIAN, pathOf("series-be.pvd"))) {
        fail("series-be.pvd");
    }
    for (i = 0; i < sizeof entries / sizeof entries[0]; ++i) deletePvdItem(items[i]);
}

/* Returns 2 for wrong usage and 0 once everything is written; any failure in between exits with 1.
   The steps run in a fixed order because they share the random state. */
int main(int argc, char** argv) {
    size_t i;
    GqPiece* list[1];
    if (argc != 2) {
        fprintf(stderr, "usage: %s output-directory\n", argv[0]);
        return 2;
    }
    outputDir = argv[1];

    fillTypeValues();
    list[0] = typesPiece(0);
    writeGrid("types-text-le.vtu", list, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN);
    writeGrid("types-text-be.vtu", list, 1, GQ_BYTE_ORDER_BIG_ENDIAN);
    /* The text piece is not lost when its slot is reused: pieces[] still holds it for deletion. */
    list[0] = typesPiece(1);
    writeGrid("types-appended-le.vtu", list, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN);
    writeGrid("types-appended-be.vtu", list, 1, GQ_BYTE_ORDER_BIG_ENDIAN);
    writePieces();
    writeLargeAppended();
    writeLargeText();
    writeSeries();

    /* Pieces go first, while the arrays they refer to still exist. Shared arrays are then deleted
       once each through arrays[]. */
    for (i = 0; i < pieceCount; ++i) deletePiece(pieces[i]);
    for (i = 0; i < arrayCount; ++i) deleteDataArray(arrays[i]);
    return 0;
}
