// SPDX-License-Identifier: BSD-3-Clause
/* Two hexahedra side by side, a temperature and a velocity per point and an
 * id per cell, written to example.vtu. */
#include <gridquill.h>
#include <stdio.h>

// Evaluates the call once and, if it returns false, prints its source text with the library's
// message and returns 1 from the enclosing function, so it fits only functions returning int. The
// do-while makes it a single statement.
#define CHECK(call) do { if (!(call)) { const char* m; getLastErrorMessage(&m); \
    fprintf(stderr, "%s: %s\n", #call, m); return 1; } } while (0)

int main(void) {
    double points[12][3], temperature[12], velocity[12][3];
    // Points are numbered x + 3 * y + 6 * z. The cells share the face 1, 4, 7, 10, and each lists
    // its lower face in a circle, then its upper one.
    int64_t connectivity[16] = {0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10};
    // End positions in connectivity: the first cell takes entries 0 to 7, the second 8 to 15.
    int64_t offsets[2] = {8, 16};
    uint8_t types[2] = {12, 12};              /* VTK_HEXAHEDRON */
    int32_t id[2] = {100, 101};
    GqDataArray *p, *c, *o, *t, *T, *U, *ids;
    GqPiece* piece;
    for (int i = 0; i < 12; ++i) {            /* x = i % 3, y = i / 3 % 2, z = i / 6 */
        // Integer division and remainder give whole coordinates before conversion to double: i =
        // 10 becomes (1, 1, 1). This must match the numbering used in connectivity.
        points[i][0] = i % 3; points[i][1] = i / 3 % 2; points[i][2] = i / 6;
        temperature[i] = 300.0 + 10.0 * points[i][0];
        velocity[i][0] = 1.0; velocity[i][1] = 0.5 * points[i][2]; velocity[i][2] = 0.0;
    }
    /* Appended arrays borrow the buffers until the write; text arrays copy. */
    CHECK(createAppendedDataArray(points, 36, "points", GQ_DATA_TYPE_FLOAT64, 0, 3, &p));
    CHECK(createTextDataArray(connectivity, 16, "connectivity", GQ_DATA_TYPE_INT64, 0, 1, &c));
    CHECK(createTextDataArray(offsets, 2, "offsets", GQ_DATA_TYPE_INT64, 0, 1, &o));
    CHECK(createTextDataArray(types, 2, "types", GQ_DATA_TYPE_UINT8, 0, 1, &t));
    CHECK(createTextDataArray(temperature, 12, "T", GQ_DATA_TYPE_FLOAT64,
                              GQ_DATA_ATTRIBUTE_SCALARS, 1, &T));
    // The length is 12 points times 3 components. Since velocity is borrowed, like points, it must
    // keep its contents until writeVtuFile returns.
    CHECK(createAppendedDataArray(velocity, 36, "U", GQ_DATA_TYPE_FLOAT64,
                                  GQ_DATA_ATTRIBUTE_VECTORS, 3, &U));
    CHECK(createTextDataArray(id, 2, "id", GQ_DATA_TYPE_INT32, GQ_DATA_ATTRIBUTE_SCALARS, 1, &ids));
    CHECK(createPiece(&piece));
    CHECK(setPieceNrPoints(piece, 12));
    CHECK(setPieceNrCells(piece, 2));
    CHECK(setPiecePointDataArray(piece, p));
    CHECK(setPieceCellsConnectivityDataArray(piece, c));
    CHECK(setPieceCellsOffsetDataArray(piece, o));
    CHECK(setPieceCellsTypesDataArray(piece, t));
    CHECK(addPiecePointResultDataArray(piece, T));
    CHECK(addPiecePointResultDataArray(piece, U));
    CHECK(addPieceCellResultDataArray(piece, ids));
    // Takes an array of pieces and its length, so a single piece is passed by address with a count
    // of 1.
    CHECK(writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, "example.vtu"));
    deletePiece(piece);                       /* the piece never owns its arrays */
    deleteDataArray(p); deleteDataArray(c); deleteDataArray(o); deleteDataArray(t);
    deleteDataArray(T); deleteDataArray(U); deleteDataArray(ids);
    puts("wrote example.vtu");
    return 0;
}
