// SPDX-License-Identifier: BSD-3-Clause
/* A program built against an installed gridquill's MPI companion, run on
 * several ranks: every rank writes its own triangle into one file with
 * writeVtuFileCollective, and rank 0 reads the start of the file back and
 * counts its pieces. Exit status 0 on every rank when all holds. */
#include <gridquill_mpi.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "consumer.vtu";
    int rank = 0, ranks = 1, ok = 1;
    double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const int64_t connectivity[3] = {0, 1, 2};
    static const int64_t offsets[1] = {3};
    static const uint8_t types[1] = {5}; /* triangle */
    GqhlMesh mesh;
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    for (int i = 0; i < 3; ++i) points[3 * i + 2] = rank;
    memset(&mesh, 0, sizeof mesh);
    mesh.nrPoints = 3;
    mesh.nrCells = 1;
    mesh.points = (GqhlArray){points, 9, GQ_DATA_TYPE_FLOAT64, 3};
    mesh.connectivity = (GqhlArray){connectivity, 3, GQ_DATA_TYPE_INT64, 1};
    mesh.offsets = (GqhlArray){offsets, 1, GQ_DATA_TYPE_INT64, 1};
    mesh.types = (GqhlArray){types, 1, GQ_DATA_TYPE_UINT8, 1};
    if (!writeVtuFileCollective(MPI_COMM_WORLD, &mesh, 1, GQHL_FORMAT_APPENDED,
                                GQ_BYTE_ORDER_LITTLE_ENDIAN, path)) {
        const char* message = NULL;
        gqmpiGetLastErrorMessage(&message);
        fprintf(stderr, "rank %d: writeVtuFileCollective failed: %s\n", rank,
                message ? message : "(no message)");
        ok = 0;
    }
    if (ok && rank == 0) {
        char text[4096] = {0};
        FILE* file = fopen(path, "rb");
        int pieces = 0;
        const char* at = text;
        if (file == NULL || fread(text, 1, sizeof text - 1, file) == 0) ok = 0;
        if (file != NULL) fclose(file);
        while ((at = strstr(at, "<Piece ")) != NULL) ++pieces, ++at;
        if (strncmp(text, "<VTKFile type=\"UnstructuredGrid\"", 32) != 0 || pieces != ranks) {
            fprintf(stderr, "%s holds %d pieces, not %d\n", path, pieces, ranks);
            ok = 0;
        }
    }
    MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    MPI_Finalize();
    return ok ? 0 : 1;
}
