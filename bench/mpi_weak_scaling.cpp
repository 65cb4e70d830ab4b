// SPDX-License-Identifier: BSD-3-Clause
// Weak scaling of one step from every rank: each rank holds a block of
// 63 x 63 x 63 hexahedra (250,047 cells: Float64 points, Int64 connectivity
// and offsets, UInt8 types, a Float64 scalar and a Float64 vector per point,
// an Int32 per cell) and the step is written
//   per-rank:   one .vtu per rank (gqhlWriteVtu) and a .pvd by rank 0,
//   collective: one .vtu of every rank's piece (writeVtuFileCollective),
//   limit:      every rank pwrite()s its raw bytes at its place in one file.
//   replace-limit: the same into a new file that rank 0 then renames over
//               the last one, as any writer of whole files must.
// Prints the median and the slowest of the runs, timed from a barrier to a
// barrier, and the largest growth of any rank's resident memory.
//   mpirun -n N mpi_weak_scaling <per-rank|collective|limit|replace-limit> <appended|text> <dir> [runs]
#include <gridquill_mpi.h>
#include <mpi.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Per edge and per rank, the same however many ranks run, which is what makes the scaling weak. A
// rank has 63 * 63 * 63 = 250047 cells and 64 * 64 * 64 = 262144 points.
constexpr int kCells = 63;

// `mesh` points into the vectors and into the block's own two field arrays, so a copied or moved
// Block would carry a mesh that still refers to the old object. main builds one per rank and
// passes it by reference.
struct Block {
    std::vector<double> points, scalar, vector;
    std::vector<std::int64_t> connectivity, offsets;
    std::vector<std::uint8_t> types;
    std::vector<std::int32_t> cellValue;
    GqhlField pointFields[2];
    GqhlField cellFields[1];
    GqhlMesh mesh{};

    explicit Block(int rank) {
        const int n = kCells + 1;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    // The blocks stand in a row along x. Rank 0 spans 0 to 63 and rank 1 spans 63
                    // to 126; the points on the plane between them are stored by both.
                    points.insert(points.end(), {double(i + rank * kCells), double(j), double(k)});
                    scalar.push_back(i * 0.5 + j);
                    vector.insert(vector.end(), {double(i), double(j), double(-k)});
                }
        // Point numbers are local to the rank and start at 0 on each one. With n = 64, id(1, 1, 1)
        // = 1 + 64 * (1 + 64) = 4161. The sum is worked out in int before the cast, and the
        // largest, 262143, fits easily.
        auto id = [n](int i, int j, int k) { return std::int64_t(i + n * (j + n * k)); };
        for (int k = 0; k < kCells; ++k)
            for (int j = 0; j < kCells; ++j)
                for (int i = 0; i < kCells; ++i) {
                    connectivity.insert(connectivity.end(),
                                        {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k),
                                         id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1),
                                         id(i, j + 1, k + 1)});
                    // The size after the insert, so the end of this cell's corners: 8, 16 and so
                    // on.
                    offsets.push_back(std::int64_t(connectivity.size()));
                    types.push_back(12);
                    cellValue.push_back(rank);
                }
        // The pointers are taken only now that the vectors have stopped growing, since growth
        // moves their storage.
        pointFields[0] = {"p", {scalar.data(), scalar.size(), GQ_DATA_TYPE_FLOAT64, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0};
        pointFields[1] = {"u", {vector.data(), vector.size(), GQ_DATA_TYPE_FLOAT64, 3}, GQ_DATA_ATTRIBUTE_VECTORS, 0};
        cellFields[0] = {"rank", {cellValue.data(), cellValue.size(), GQ_DATA_TYPE_INT32, 1}, GQ_DATA_ATTRIBUTE_NONE, 0};
        mesh.nrPoints = points.size() / 3;
        mesh.nrCells = types.size();
        mesh.points = {points.data(), points.size(), GQ_DATA_TYPE_FLOAT64, 3};
        mesh.connectivity = {connectivity.data(), connectivity.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.offsets = {offsets.data(), offsets.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.types = {types.data(), types.size(), GQ_DATA_TYPE_UINT8, 1};
        mesh.pointFields = pointFields;
        mesh.nrPointFields = 2;
        mesh.cellFields = cellFields;
        mesh.nrCellFields = 1;
    }

    // The same arrays as the mesh, as addresses with sizes in bytes, so each factor has to match
    // its element type. The parts add up to 33933683 bytes a rank, with no header or padding
    // between them.
    std::vector<std::pair<const void*, std::size_t>> raw() const {
        return {{points.data(), points.size() * 8},        {connectivity.data(), connectivity.size() * 8},
                {offsets.data(), offsets.size() * 8},      {types.data(), types.size()},
                {scalar.data(), scalar.size() * 8},        {vector.data(), vector.size() * 8},
                {cellValue.data(), cellValue.size() * 4}};
    }
};

// ru_maxrss is the highest resident size so far, in KiB on Linux, and it never falls. The
// difference main takes is therefore how far the runs raised the peak, and is 0 if they stayed
// below one reached earlier.
long residentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each rank writes its own piece, then rank 0 writes the index over all of them. The time includes
// the agreement between the two steps.
bool perRank(const Block& block, int rank, int ranks, int format, const std::string& dir) {
    const std::string file = dir + "/step-" + std::to_string(rank) + ".vtu";
    const GqhlWriteOptions options{format, GQ_BYTE_ORDER_LITTLE_ENDIAN};
    bool ok = gqhlWriteVtu(file.c_str(), &block.mesh, 1, &options);
    int all = ok ? 1 : 0;
    // The minimum of ones and zeros is 1 only if every rank succeeded. All ranks have to make this
    // call, failed ones too, or the others would wait in it for ever.
    MPI_Allreduce(MPI_IN_PLACE, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (rank == 0 && all) {
        std::vector<GqPvdItem*> items(static_cast<std::size_t>(ranks));
        for (int r = 0; r < ranks; ++r) {
            // Bare names without `dir`: a .pvd refers to its pieces relative to its own place, and
            // they lie in the same directory.
            const std::string name = "step-" + std::to_string(r) + ".vtu";
            createPvdItem(0.0f, r, name.c_str(), &items[static_cast<std::size_t>(r)]);
        }
        // Replaces only rank 0's result. The other ranks learn of a failed index through the
        // reduction at the end of main.
        ok = writePvdFile(items.data(), items.size(), GQ_BYTE_ORDER_LITTLE_ENDIAN, (dir + "/step.pvd").c_str());
        for (GqPvdItem* item : items) deletePvdItem(item);
    }
    return all != 0 && ok;
}

bool limit(const Block& block, int rank, const std::string& dir, bool replace) {
    const std::string kept = dir + "/limit.raw";
    // In the same directory as the final name, because rename cannot move a file from one file
    // system to another.
    const std::string file = replace ? dir + "/.limit.raw.new" : kept;
    std::uint64_t mine = 0;
    for (const auto& part : block.raw()) mine += part.second;
    std::uint64_t at = 0;
    // Gives each rank the sum of the sizes of the ranks before it, which is where its bytes begin:
    // 33933683 for rank 1, 67867366 for rank 2.
    MPI_Exscan(&mine, &at, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
    // MPI_Exscan leaves the receive buffer of rank 0 undefined, so its start is set by hand.
    if (rank == 0) at = 0;
    // Only rank 0 creates and empties the file. The barrier after it keeps the others from opening
    // a file that is not there yet, and keeps the truncation from wiping bytes already written.
    if (rank == 0) ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    MPI_Barrier(MPI_COMM_WORLD);
    const int fd = ::open(file.c_str(), O_WRONLY);
    bool ok = fd >= 0;
    for (const auto& part : block.raw()) {
        // A write shorter than the part counts as a failure, and after one the remaining parts are
        // skipped. pwrite takes the place as an argument, so the ranks share no file position.
        ok = ok && ::pwrite(fd, part.first, part.second, static_cast<off_t>(at)) == static_cast<ssize_t>(part.second);
        at += part.second;
    }
    // close stands first so that it runs even when a write has failed.
    ok = ::close(fd) == 0 && ok;
    if (replace) {
        // Holds rank 0 back until every rank has written and closed its part, so the file takes
        // its final name only when complete.
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank == 0) ok = ::rename(file.c_str(), kept.c_str()) == 0 && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    // Checked after MPI_Init so that only rank 0 prints, while every rank finalizes and returns 2.
    if (argc < 4) {
        if (rank == 0) std::fprintf(stderr, "usage: mpi_weak_scaling <per-rank|collective|limit|replace-limit> <appended|text> <dir> [runs]\n");
        MPI_Finalize();
        return 2;
    }
    const std::string mode = argv[1], dir = argv[3];
    const int format = std::strcmp(argv[2], "text") == 0 ? GQHL_FORMAT_TEXT : GQHL_FORMAT_APPENDED;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    // Built before the baseline is read, so the block itself does not count as growth.
    const Block block(rank);
    const long before = residentKiB();
    std::vector<double> times;
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        // Lines the ranks up so that none starts its clock while another is still busy with the
        // previous run.
        MPI_Barrier(MPI_COMM_WORLD);
        const double start = MPI_Wtime();
        // The call stands before `&& ok` on purpose: the modes contain collective calls, and a
        // rank that skipped one after an earlier failure would leave the others waiting. Any mode
        // other than the two named here runs `limit`.
        if (mode == "per-rank") ok = perRank(block, rank, ranks, format, dir) && ok;
        else if (mode == "collective")
            ok = writeVtuFileCollective(MPI_COMM_WORLD, &block.mesh, 1, format, GQ_BYTE_ORDER_LITTLE_ENDIAN,
                                        (dir + "/step.vtu").c_str()) && ok;
        else ok = limit(block, rank, dir, mode == "replace-limit") && ok;
        // Inside the timed span, so each run lasts as long as its slowest rank.
        MPI_Barrier(MPI_COMM_WORLD);
        times.push_back(MPI_Wtime() - start);
    }
    long grown = residentKiB() - before;
    // The maximum over the ranks, so one rank that gathers data for the others shows up instead of
    // vanishing in a mean.
    MPI_Allreduce(MPI_IN_PLACE, &grown, 1, MPI_LONG, MPI_MAX, MPI_COMM_WORLD);
    int good = ok ? 1 : 0;
    // After this each rank holds the same verdict, so all of them exit with the same status.
    MPI_Allreduce(MPI_IN_PLACE, &good, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (rank == 0) {
        // Sorted, the middle entry is the median and the last the slowest: index 2 of 5 runs. With
        // an even count it is the upper of the two middle ones. The times are those of rank 0's
        // clock.
        std::sort(times.begin(), times.end());
        std::printf("%s %s ranks=%d median=%.4f slowest=%.4f rss_growth_kib=%ld %s\n", mode.c_str(), argv[2],
                    ranks, times[times.size() / 2], times.back(), grown, good ? "ok" : "FAILED");
    }
    MPI_Finalize();
    return good ? 0 : 1;
}
