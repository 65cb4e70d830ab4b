// SPDX-License-Identifier: BSD-3-Clause
// A collective write onto a file system that fills under it: full_disk.sh
// mounts a small tmpfs for this program. Every rank's part of one shared
// file lands on the same file system, so which rank meets the full disk
// first is up to the timing: the whole file system is made too small for
// the new file, with room for the old one.
//   full_disk_test <directory on a small file system>
#include <gridquill_mpi.h>
#include <mpi.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mpi_check.h"

namespace {

// A row of `cells` hexahedra with a Float64 per point.
struct Row {
    std::vector<double> points, values;
    std::vector<std::int64_t> connectivity, offsets;
    std::vector<std::uint8_t> types;
    GqhlField field{};
    GqhlMesh mesh{};

    Row(int rank, int cells) {
        for (int i = 0; i <= cells; ++i) {
            for (int corner = 0; corner < 4; ++corner) {
                points.insert(points.end(), {rank * 1e4 + i, corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0});
                values.push_back(0.5 * i + corner);
            }
        }
        for (int i = 0; i < cells; ++i) {
            const std::int64_t a = 4 * i, b = 4 * (i + 1);
            connectivity.insert(connectivity.end(), {a, a + 1, a + 3, a + 2, b, b + 1, b + 3, b + 2});
            offsets.push_back(8 * (i + 1));
            types.push_back(12);
        }
        field = GqhlField{"T", {values.data(), values.size(), GQ_DATA_TYPE_FLOAT64, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0};
        mesh.nrPoints = values.size();
        mesh.nrCells = static_cast<std::uint64_t>(cells);
        mesh.points = {points.data(), points.size(), GQ_DATA_TYPE_FLOAT64, 3};
        mesh.connectivity = {connectivity.data(), connectivity.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.offsets = {offsets.data(), offsets.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.types = {types.data(), types.size(), GQ_DATA_TYPE_UINT8, 1};
        mesh.pointFields = &field;
        mesh.nrPointFields = 1;
    }
};

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(d);
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    gridquill::test::MpiCheck check;
    if (argc < 2) {
        MPI_Finalize();
        return 2;
    }
    const std::string dir = argv[1];
    const std::string path = dir + "/step.vtu";

    const Row small(check.rank, 2);
    check.expect(writeVtuFileCollective(MPI_COMM_WORLD, &small.mesh, 1, GQHL_FORMAT_APPENDED,
                                        GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str()),
                 "the old file fits: " + gridquill::test::lastMpiError());
    MPI_Barrier(MPI_COMM_WORLD);
    const std::string old = gridquill::test::contents(path);
    check.expect(old.size() > 100, "the old file was written");

    // 4000 hexahedra hold some 640 KB of appended values on each rank, in
    // text and appended alike more than the file system's 256 KiB.
    const Row large(check.rank, 4000);
    for (const std::int32_t format : {GQHL_FORMAT_APPENDED, GQHL_FORMAT_TEXT}) {
        const std::string how = format == GQHL_FORMAT_TEXT ? " (text)" : " (appended)";
        const bool ok = writeVtuFileCollective(MPI_COMM_WORLD, &large.mesh, 1, format,
                                               GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str());
        const std::string message = gridquill::test::lastMpiError();
        check.expect(!ok, "a write onto a full disk fails" + how);
        const std::string start = "writeVtuFileCollective: rank ";
        check.expect(message.rfind(start, 0) == 0 &&
                         message.find(": cannot write '" + path + "': ") != std::string::npos,
                     "the message names a rank and the file" + how + ": " + message);
        // The same words on every rank.
        std::uint64_t length = message.size(), longest = 0, shortest = 0;
        MPI_Allreduce(&length, &longest, 1, MPI_UINT64_T, MPI_MAX, MPI_COMM_WORLD);
        MPI_Allreduce(&length, &shortest, 1, MPI_UINT64_T, MPI_MIN, MPI_COMM_WORLD);
        check.expect(longest == shortest, "every rank has the same message" + how);
        MPI_Barrier(MPI_COMM_WORLD);
        if (check.rank == 0) {
            check.expect(gridquill::test::contents(path) == old, "the old file is intact" + how);
            const std::set<std::string> left = namesIn(dir);
            check.expect(left == std::set<std::string>{"step.vtu"},
                         "no temporary file is left" + how + ": " + std::to_string(left.size()) + " names");
        }
        MPI_Barrier(MPI_COMM_WORLD);
    }
    const int status = check.finish("full_disk_test");
    MPI_Finalize();
    return status;
}
