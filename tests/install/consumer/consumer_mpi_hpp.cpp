// SPDX-License-Identifier: BSD-3-Clause
// A C++ program of a C++-only project built against an installed
// gridquill's MPI companion through gridquill_mpi.hpp, run on several ranks:
// every rank writes its own triangle with a temperature into one file and,
// into a series of two steps, rank 0 reads the file back and counts its
// pieces. Exit status 0 on every rank when all holds.
#include <gridquill_mpi.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int countPieces(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.rfind("<VTKFile type=\"UnstructuredGrid\"", 0) != 0) return -1;
    int pieces = 0;
    for (auto at = text.find("<Piece "); at != std::string::npos; at = text.find("<Piece ", at + 1)) {
        ++pieces;
    }
    return pieces;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, ranks = 1, ok = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const std::string path = argc > 1 ? argv[1] : "consumer.vtu";
    const double z = rank;
    const std::vector<std::array<double, 3>> points{{0, 0, z}, {1, 0, z}, {0, 1, z}};
    const std::vector<std::int64_t> connectivity{0, 1, 2}, offsets{3};
    const std::vector<std::uint8_t> types{5};  // triangle
    const std::vector<double> temperature{z, z + 1, z + 2};
    const gridquill::Mesh mesh{points, connectivity, offsets, types};
    try {
        gridquill::mpi::writeVtu(MPI_COMM_WORLD, path, mesh, {{"T", temperature}});
        gridquill::mpi::TimeSeries series(MPI_COMM_WORLD, path + ".pvd");
        for (double time : {0.0, 0.5}) series.write(time, mesh, {{"T", temperature}});
        series.close();
    } catch (const gridquill::error& failed) {
        std::fprintf(stderr, "rank %d: %s\n", rank, failed.what());
        ok = 0;
    }
    if (ok && rank == 0 && countPieces(path) != ranks) {
        std::fprintf(stderr, "%s holds %d pieces, not %d\n", path.c_str(), countPieces(path), ranks);
        ok = 0;
    }
    MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    MPI_Finalize();
    if (ok && rank == 0) std::printf("wrote %s and a series of 2 steps on %d ranks\n", path.c_str(), ranks);
    return ok ? 0 : 1;
}
