// SPDX-License-Identifier: BSD-3-Clause
// The MPI series on however many ranks mpirun starts, with one file per
// step and with two groups: each step file equals the file one process
// writes of its group's pieces, and the .pvd lists exactly the groups that
// wrote.
//   series_test <scratch directory>
#include <gridquill_mpi.h>
#include <mpi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mpi_check.h"
#include "slab_meshes.h"

namespace {

int rank = 0, ranks = 1;

// The checks of this rank (set up in main, after MPI_Init).
gridquill::test::MpiCheck* check = nullptr;

void expect(bool ok, const std::string& what) { check->expect(ok, what); }
using gridquill::test::contents;

std::string lastError() { return gridquill::test::lastMpiError(); }

int groupOf(int r, int files) { return static_cast<int>(static_cast<long>(r) * files / ranks); }

// The pieces of group g at a step, written by one process; empty when the
// group has none. At step 1 every rank's meshes are left out but the last
// rank's, so that some groups are empty then.
std::string serialFile(int g, int files, int step, const std::string& path) {
    std::vector<gridquill::test::SlabMeshes> keep;
    keep.reserve(static_cast<std::size_t>(ranks));
    std::vector<GqhlMesh> all;
    for (int r = 0; r < ranks; ++r) {
        keep.emplace_back(r);
        if (groupOf(r, files) != g || (step == 1 && r != ranks - 1)) continue;
        all.insert(all.end(), keep.back().data(), keep.back().data() + keep.back().size());
    }
    if (all.empty()) return "";
    if (!gqhlWriteVtu(path.c_str(), all.data(), all.size(), nullptr)) return "(serial write failed)";
    return contents(path);
}

void series(const std::string& dir, int files) {
    const std::string pvd = dir + "/flow-" + std::to_string(files) + ".pvd";
    const std::string stem = "flow-" + std::to_string(files);
    GqmpiSeries* s = nullptr;
    if (!gqmpiSeriesCreate(MPI_COMM_WORLD, pvd.c_str(), nullptr, static_cast<std::uint32_t>(files), &s)) {
        expect(false, "create: " + lastError());
        return;
    }
    const double times[3] = {0.0, 0.5, 1.0};
    for (int step = 0; step < 3; ++step) {
        gridquill::test::SlabMeshes mine(rank);
        const std::uint64_t count = step == 1 && rank != ranks - 1 ? 0 : mine.size();
        expect(gqmpiSeriesWrite(s, times[step], mine.data(), count), "step " + std::to_string(step) + ": " + lastError());
    }
    // Rank 0 lists the entries; the others hold none and say so.
    std::vector<std::string> entries;
    for (std::uint64_t i = 0; i < gqmpiSeriesSize(s); ++i) {
        double time = -1;
        std::int32_t part = -1;
        const char* file = nullptr;
        expect(gqmpiSeriesEntry(s, i, &time, &part, &file), "entry: " + lastError());
        char line[160];
        std::snprintf(line, sizeof line, "\t\t<DataSet timestep=\"%f\" part=\"%d\" file=\"%s\"/>\n", time,
                      static_cast<int>(part), file != nullptr ? file : "(null)");
        entries.push_back(line);
    }
    const bool past = gqmpiSeriesEntry(s, gqmpiSeriesSize(s), nullptr, nullptr, nullptr);
    const char* why = gqmpiSeriesErrorMessage(s);
    expect(!past && why != nullptr &&
               std::string(why).find(rank == 0 ? "past the last" : "rank 0 lists them") != std::string::npos,
           std::string("past the last entry: ") + (why != nullptr ? why : "(none)"));
    expect(gqmpiSeriesClose(s), "close: " + lastError());
    MPI_Barrier(MPI_COMM_WORLD);
    if (rank != 0) {
        expect(entries.empty(), "a rank other than 0 reads no entries");
        return;
    }
    std::string listedLines;
    for (const std::string& line : entries) listedLines += line;
    std::string want =
        "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
        "\t<Collection>\n";
    // A step of which no group wrote a file lists nothing and takes no
    // step number.
    int number = 0;
    bool any = false;
    for (int step = 0; step < 3; ++step) {
        bool listed = false;
        for (int g = 0; g < files; ++g) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%04d-%d.vtu", stem.c_str(), number, g);
            const std::string serial = serialFile(g, files, step, dir + "/serial.vtu");
            if (serial.empty()) continue;
            expect(contents(dir + "/" + name) == serial,
                   std::string("step file ") + name + " equals the serial file");
            char entry[160];
            std::snprintf(entry, sizeof entry, "\t\t<DataSet timestep=\"%f\" part=\"%d\" file=\"%s\"/>\n",
                          times[step], g, name);
            want += entry;
            listed = any = true;
        }
        if (listed) ++number;
    }
    if (!any) {
        expect(contents(pvd).empty(), "a series that listed nothing writes no .pvd");
        return;
    }
    expect(listedLines == want.substr(want.find("<Collection>\n") + 13),
           "the entries are the .pvd's:\n" + listedLines);
    want += "\t</Collection>\n</VTKFile>\n\n";
    expect(contents(pvd) == want, "the .pvd of " + std::to_string(files) + " files:\n" + contents(pvd) +
                                      "\nwanted:\n" + want);
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    gridquill::test::MpiCheck checks;
    check = &checks;
    rank = checks.rank;
    ranks = checks.ranks;
    if (argc < 2) {
        MPI_Finalize();
        return 2;
    }
    series(argv[1], 1);
    if (ranks >= 2) series(argv[1], 2);
    // More groups than ranks is refused on every rank.
    GqmpiSeries* none = nullptr;
    expect(!gqmpiSeriesCreate(MPI_COMM_WORLD, (std::string(argv[1]) + "/x.pvd").c_str(), nullptr,
                              static_cast<std::uint32_t>(ranks + 1), &none) &&
               none == nullptr && lastError().find("files is ") != std::string::npos,
           "too many groups: " + lastError());
    // A parameter that differs on one rank fails on every rank with one
    // message, before anything is written (a `files` that differs used to
    // hang the first write).
    if (ranks >= 2) {
        const std::string pvd = std::string(argv[1]) + "/differs.pvd";
        const int odd = ranks - 1;
        const GqhlWriteOptions text{GQHL_FORMAT_TEXT, GQ_BYTE_ORDER_LITTLE_ENDIAN};
        struct Differs {
            const char* what;
            std::uint32_t files;
            const GqhlWriteOptions* options;
            double restart;
            bool resume;
        };
        const Differs cases[] = {
            {"files is 2 here and 1 on rank 0", rank == odd ? 2u : 1u, nullptr, 0, false},
            {"format is 1 here and 0 on rank 0", 1, rank == odd ? &text : nullptr, 0, false},
            {"(float)restartTime is 0.5 here and 0.25 on rank 0", 1, nullptr,
             rank == odd ? 0.5 : 0.25, true},
            {"this rank resumes the series while rank 0 creates it", 1, nullptr, 1.0, rank == odd},
        };
        for (const Differs& c : cases) {
            GqmpiSeries* s = nullptr;
            const bool opened =
                c.resume ? gqmpiSeriesResume(MPI_COMM_WORLD, pvd.c_str(), c.restart, c.options,
                                             c.files, &s)
                         : gqmpiSeriesCreate(MPI_COMM_WORLD, pvd.c_str(), c.options, c.files, &s);
            const std::string message = lastError();
            expect(!opened && s == nullptr, std::string("opened although ") + c.what);
            if (s != nullptr) gqmpiSeriesClose(s);
            const std::string wanted = "rank " + std::to_string(odd) + ": " + c.what;
            expect(message.find(wanted) != std::string::npos,
                   "message \"" + message + "\" lacks \"" + wanted + "\"");
            // The same words on every rank, after the name of its call.
            const std::string words = message.substr(message.find(": ") + 1);
            std::uint64_t length = words.size(), longest = 0;
            MPI_Allreduce(&length, &longest, 1, MPI_UINT64_T, MPI_MAX, MPI_COMM_WORLD);
            std::string first = words;
            first.resize(longest);
            MPI_Bcast(&first[0], static_cast<int>(longest), MPI_CHAR, 0, MPI_COMM_WORLD);
            std::string mine = words;
            mine.resize(longest);
            expect(mine == first, "rank 0 says \"" + first + "\"");
        }
        expect(contents(pvd).empty() && !std::ifstream(pvd), "a refused series writes nothing");
    }
    // A mesh refused on one rank: every rank's call fails with one message
    // in the user's terms (that rank as the user numbers it, that mesh as
    // it passed it, what became of the step), naming no call of the layers
    // below; the step is listed for no rank and the next one writes.
    for (int files = 1; ranks >= 2 && files <= 2; ++files) {
        const std::string pvd = std::string(argv[1]) + "/refused-" + std::to_string(files) + ".pvd";
        GqmpiSeries* s = nullptr;
        if (!gqmpiSeriesCreate(MPI_COMM_WORLD, pvd.c_str(), nullptr, static_cast<std::uint32_t>(files), &s)) {
            expect(false, "create: " + lastError());
            continue;
        }
        // The highest rank with meshes (every third rank has none).
        int odd = ranks - 1;
        while (gridquill::test::SlabMeshes(odd).size() == 0) --odd;
        gridquill::test::SlabMeshes slabs(rank);
        std::vector<GqhlMesh> mine(slabs.data(), slabs.data() + slabs.size());
        const std::size_t bad = gridquill::test::SlabMeshes(odd).size() - 1;
        if (rank == odd) mine[bad].connectivity.components = 2;
        expect(!gqmpiSeriesWrite(s, 0.25, mine.data(), mine.size()), "a refused mesh is written");
        const std::string message = lastError();
        const std::string wanted = "gqmpiSeriesWrite: rank " + std::to_string(odd) + ": mesh " +
                                   std::to_string(bad) + ": ";
        expect(message.rfind(wanted, 0) == 0, "message \"" + message + "\" starts not with \"" + wanted + "\"");
        expect(message.find("connectivity") != std::string::npos, "names the array: " + message);
        expect(message.find("gqhl") == std::string::npos && message.find("group") == std::string::npos &&
                   message.find("piece") == std::string::npos,
               "no internal names: " + message);
        expect(message.find("time 0.25 is listed for no rank") != std::string::npos &&
                   message.find("write the step again") != std::string::npos,
               "says what became of the step and what to do: " + message);
        const char* held = gqmpiSeriesErrorMessage(s);
        expect(held != nullptr && message == held, "the handle holds the same message");
        if (rank == odd) mine[bad] = slabs.data()[bad];
        expect(gqmpiSeriesWrite(s, 0.25, mine.data(), mine.size()), "written again: " + lastError());
        expect(gqmpiSeriesClose(s), "close: " + lastError());
        if (rank == 0) {
            const std::string listed = contents(pvd);
            const std::string g = std::to_string(groupOf(odd, files));
            expect(listed.find("timestep=\"0.250000\" part=\"" + g + "\" file=\"refused-" +
                               std::to_string(files) + "-0000-" + g + ".vtu\"") != std::string::npos,
                   "the step written again takes the first number:\n" + listed);
        }
    }
    const int status = checks.finish("series_test");
    MPI_Finalize();
    return status;
}
