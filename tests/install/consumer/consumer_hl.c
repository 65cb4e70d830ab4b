// SPDX-License-Identifier: BSD-3-Clause
/* A program built against an installed gridquill's high-level library:
 * writes one triangle with gqhlWriteVtu, sees a faulty mesh refused, and
 * reads the start of its file back. Exit status 0 when all holds. */
#include <gridquill_hl.h>

#include <stdio.h>
#include <string.h>

// Describes a triangle with plain arrays in one mesh record and writes it with a single call, with
// no library objects to create or delete. The same mesh is then spoiled and must be refused, after
// which the first file is read back. Both writes use the same path, so the last check also shows
// that the refused one left the good file in place.
int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "consumer.vtu";
    static const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Not const, unlike its neighbours, because one id is changed below.
    static int64_t connectivity[3] = {0, 1, 2};
    static const int64_t offsets[1] = {3};
    static const uint8_t types[1] = {5}; /* triangle */
    GqhlMesh mesh;
    GqhlCellType triangle;
    const char* message = NULL;
    char head[64] = {0};
    FILE* file;
    // Members not set below, such as the field lists, must be zero rather than indeterminate.
    memset(&mesh, 0, sizeof mesh);
    mesh.nrPoints = 3;
    mesh.nrCells = 1;
    mesh.points.data = points;
    // The size counts single values, not points: 3 points of 3 coordinates make 9.
    mesh.points.size = 9;
    mesh.points.type = GQ_DATA_TYPE_FLOAT64;
    mesh.connectivity.data = connectivity;
    mesh.connectivity.size = 3;
    mesh.connectivity.type = GQ_DATA_TYPE_INT64;
    mesh.offsets.data = offsets;
    mesh.offsets.size = 1;
    mesh.offsets.type = GQ_DATA_TYPE_INT64;
    mesh.types.data = types;
    mesh.types.size = 1;
    mesh.types.type = GQ_DATA_TYPE_UINT8;
    if (!gqhlWriteVtu(path, &mesh, 1, NULL)) {
        gqhlGetLastErrorMessage(&message);
        fprintf(stderr, "gqhlWriteVtu failed: %s\n", message ? message : "(no message)");
        return 1;
    }
    // Three points have the ids 0 to 2, so 3 is the first one out of range.
    connectivity[2] = 3;
    if (gqhlWriteVtu(path, &mesh, 1, NULL) || !gqhlGetLastErrorMessage(&message) ||
        strstr(message, "point id 3") == NULL) {
        fprintf(stderr, "a point id out of range was not refused\n");
        return 1;
    }
    if (!gqhlCellType(5, &triangle) || triangle.nodes != 3) {
        fprintf(stderr, "the cell table lacks the triangle\n");
        return 1;
    }
    file = fopen(path, "rb");
    // 40 bytes cover the 32 compared below, and the zeroed rest of head ends the string.
    if (!file || fread(head, 1, 40, file) != 40) return 1;
    fclose(file);
    if (strncmp(head, "<VTKFile type=\"UnstructuredGrid\"", 32) != 0) {
        fprintf(stderr, "unexpected file start: %s\n", head);
        return 1;
    }
    printf("consumer: wrote %s through the high-level library\n", path);
    return 0;
}
