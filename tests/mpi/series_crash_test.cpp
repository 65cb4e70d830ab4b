// SPDX-License-Identifier: BSD-3-Clause
// The MPI series killed mid-run: `crash` writes steps of an awkward time
// step on every rank and then ends every process at once, with no close;
// `resume` restarts the series at a listed step and runs it on. Every step
// that returned before the end is listed once, in order, with its file,
// and no step file is left unlisted (rank 0's journal, as a serial series).
//   series_crash_test <scratch directory> crash|resume
#include <gridquill_mpi.h>
#include <mpi.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mpi_check.h"
#include "slab_meshes.h"

namespace {

constexpr int crashedAfter = 30;  // steps 0..29 returned
constexpr int restartStep = 20;
constexpr int lastStep = 34;

double timeOf(int step) { return step / 3.0; }

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    gridquill::test::MpiCheck check;
    if (argc < 3) {
        MPI_Finalize();
        return 2;
    }
    const std::string dir = argv[1];
    const std::string mode = argv[2];
    const std::string pvd = dir + "/crash.pvd";
    const std::uint32_t files = check.ranks >= 2 ? 2 : 1;
    gridquill::test::SlabMeshes mine(check.rank);
    GqmpiSeries* s = nullptr;
    if (mode == "crash") {
        if (!gqmpiSeriesCreate(MPI_COMM_WORLD, pvd.c_str(), nullptr, files, &s)) return 3;
        for (int k = 0; k < crashedAfter; ++k) {
            if (!gqmpiSeriesWrite(s, timeOf(k), mine.data(), mine.size())) return 4;
        }
        MPI_Barrier(MPI_COMM_WORLD);
        ::_exit(0);  // every process at once, nothing closed
    }
    const double restart = timeOf(restartStep);
    check.expect(gqmpiSeriesResume(MPI_COMM_WORLD, pvd.c_str(), restart, nullptr, files, &s),
                 "resume: " + gridquill::test::lastMpiError());
    for (int k = restartStep; k <= lastStep && s != nullptr; ++k) {
        check.expect(gqmpiSeriesWrite(s, timeOf(k), mine.data(), mine.size()),
                     "step " + std::to_string(k) + ": " + gridquill::test::lastMpiError());
    }
    check.expect(gqmpiSeriesClose(s), "close: " + gridquill::test::lastMpiError());
    // The groups that hold cells, and so list a file at every step.
    std::vector<int> holds(files, 0), held(files, 0);
    holds[static_cast<std::size_t>(static_cast<long>(check.rank) * files / check.ranks)] =
        mine.size() > 0 ? 1 : 0;
    MPI_Allreduce(holds.data(), held.data(), static_cast<int>(files), MPI_INT, MPI_MAX,
                  MPI_COMM_WORLD);
    std::vector<int> parts;
    for (std::uint32_t g = 0; g < files; ++g)
        if (held[g] != 0) parts.push_back(static_cast<int>(g));
    const uint64_t perStep = parts.size();
    if (check.rank == 0) {
        GqhlSeries* read = nullptr;
        check.expect(gqhlSeriesResume(pvd.c_str(), HUGE_VAL, nullptr, &read), "read back");
        const uint64_t size = gqhlSeriesSize(read);
        check.expect(perStep > 0 && size == (lastStep + 1) * perStep,
                     "entries: " + std::to_string(size) + " for " + std::to_string(lastStep + 1) +
                         " steps of " + std::to_string(perStep) + " files");
        std::set<std::string> listed;
        for (uint64_t i = 0; i < size; ++i) {
            double time = 0;
            int32_t part = -1;
            const char* file = nullptr;
            gqhlSeriesEntry(read, i, &time, &part, &file);
            const int step = static_cast<int>(i / perStep);
            const int wanted = parts[i % perStep];
            char name[64];
            std::snprintf(name, sizeof name, "crash-%04d-%d.vtu", step, wanted);
            check.expect(std::string(file) == name && part == wanted,
                         "entry " + std::to_string(i) + " is " + file + ", wanted " + name);
            check.expect(std::fabs(time - timeOf(step)) < 1e-6, "entry " + std::to_string(i) + " time");
            listed.insert(file);
        }
        check.expect(listed.size() == size, "a file listed twice");
        gqhlSeriesClose(read);
        for (const auto& item : std::filesystem::directory_iterator(dir)) {
            const std::string name = item.path().filename().string();
            if (name.rfind("crash-", 0) == 0)
                check.expect(listed.count(name) == 1, name + " is left unlisted");
        }
    }
    const int status = check.finish("series_crash_test");
    MPI_Finalize();
    return status;
}
