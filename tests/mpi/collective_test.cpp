// SPDX-License-Identifier: BSD-3-Clause
// The collective write on however many ranks mpirun starts: its files equal,
// byte for byte, the file one process writes of the same pieces, and every
// failure is the same false on every rank with the old file left whole.
//   collective_test <scratch directory>
#include <gridquill_mpi.h>
#include <mpi.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "mpi_check.h"
#include "slab_meshes.h"

namespace {

// Takes every rank through the same sequence of collective writes, first those compared with a
// serial file, then those that must fail, and sums the failures at the end. The piece layout
// follows from the rank number: ranks divisible by three bring no pieces. All ranks must reach
// each collective call and barrier in the same order, so branches around them depend on values
// that are equal everywhere. Rank 0 alone inspects the files, between two barriers: the first
// waits for all ranks to leave the write, the second holds back the next step until the reading is
// done.
int rank = 0, ranks = 1;
std::string scratch;

// The checks of this rank (set up in main, after MPI_Init).
gridquill::test::MpiCheck* check = nullptr;

// Counts a failure and carries on. Leaving early would strand the other ranks in their next
// collective call.
void expect(bool ok, const std::string& what) { check->expect(ok, what); }
using gridquill::test::contents;

std::string lastError() { return gridquill::test::lastMpiError(); }

// Names in dir that a write left behind.
int temporaries(const std::string& dir) {
    int found = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // Matches the marker anywhere in the name. A directory that cannot be opened gives a
            // count of 0.
            if (std::strstr(e->d_name, ".gridquill-tmp") != nullptr) ++found;
        }
        closedir(d);
    }
    return found;
}

// The same pieces from one process, through the high-level library.
std::string serialBytes(int format, std::uint32_t byteOrder, int scale, const std::string& path) {
    std::vector<GqhlMesh> all;
    std::vector<gridquill::test::SlabMeshes> keep;
    keep.reserve(static_cast<std::size_t>(ranks));
    for (int r = 0; r < ranks; ++r) keep.emplace_back(r, scale);
    for (const auto& m : keep) all.insert(all.end(), m.data(), m.data() + m.size());
    const GqhlWriteOptions options{format, byteOrder};
    if (!gqhlWriteVtu(path.c_str(), all.data(), all.size(), &options)) {
        const char* message = nullptr;
        gqhlGetLastErrorMessage(&message);
        expect(false, std::string("the serial write failed: ") + (message ? message : ""));
    }
    return contents(path);
}

// Worked out from the number of ranks alone, so all ranks get the same answer without
// communicating. One rank gives false; two give true, because rank 1 has pieces.
bool anyPieces() {
    for (int r = 0; r < ranks; ++r) {
        if (r % 3 != 0) return true;
    }
    return false;
}

// Scale 2000 gives texts of up to a MiB, written from the records where
// they lie, beside the small ones copied with the markup.
void sameBytesAsOneProcess() {
    for (int scale : {1, 2000})
    for (int format : {GQHL_FORMAT_APPENDED, GQHL_FORMAT_TEXT}) {
        for (std::uint32_t order : {GQ_BYTE_ORDER_LITTLE_ENDIAN, GQ_BYTE_ORDER_BIG_ENDIAN}) {
            const std::string tag = std::to_string(format) + "-" + std::to_string(order) + "-" +
                                    std::to_string(scale);
            const std::string path = scratch + "/collective-" + tag + ".vtu";
            const gridquill::test::SlabMeshes mine(rank, scale);
            const bool ok = writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(), format,
                                                   order, path.c_str());
            if (!anyPieces()) {
                expect(!ok && lastError() ==
                                  "writeVtuFileCollective: number of pieces is equal to zero",
                       "no pieces on any rank is refused: " + lastError());
                continue;
            }
            expect(ok, "collective write " + tag + ": " + lastError());
            MPI_Barrier(MPI_COMM_WORLD);
            if (rank == 0) {
                const std::string serial = serialBytes(format, order, scale, scratch + "/serial-" + tag + ".vtu");
                expect(!serial.empty() && contents(path) == serial,
                       "the collective file " + tag + " equals the serial one");
            }
            MPI_Barrier(MPI_COMM_WORLD);
        }
    }
}

// Refusals are the same on every rank and leave the old file and no
// temporary behind.
void refusedEverywhere(const std::string& name, const std::string& path,
                       const gridquill::test::SlabMeshes& mine, const std::string& fileName,
                       const std::string& wantStart) {
    // fileName is the name handed to the write and may differ between ranks; path is the existing
    // file that must still hold "old" afterwards.
    const bool ok = writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(),
                                           GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN,
                                           fileName.c_str());
    expect(!ok, name + ": refused");
    // rfind from position 0 tests for a prefix, leaving the rest of the message free to vary.
    expect(lastError().rfind(wantStart, 0) == 0, name + ": message '" + lastError() + "' starts with '" + wantStart + "'");
    MPI_Barrier(MPI_COMM_WORLD);
    if (rank == 0) {
        expect(contents(path) == "old", name + ": the old file is kept");
        expect(temporaries(scratch) == 0, name + ": no temporary file is left");
    }
    MPI_Barrier(MPI_COMM_WORLD);
}

void failures_() {
    const std::string path = scratch + "/kept.vtu";
    if (rank == 0) std::ofstream(path) << "old";
    MPI_Barrier(MPI_COMM_WORLD);
    const gridquill::test::SlabMeshes mine(rank);

    // Another file name on the last rank.
    const int odd = ranks - 1;
    if (ranks > 1) {
        refusedEverywhere("names differ", path, mine, rank == odd ? scratch + "/other.vtu" : path,
                          "writeVtuFileCollective: rank " + std::to_string(odd) +
                              ": the file name '");
    }

    // A bad mesh on the last rank that has any: a point id past the end.
    int bad = -1;
    for (int r = 0; r < ranks; ++r) {
        if (r % 3 != 0) bad = r;
    }
    if (bad >= 0) {
        gridquill::test::SlabMeshes broken(rank);
        std::vector<GqhlMesh> meshes(broken.data(), broken.data() + broken.size());
        std::vector<std::int64_t> ids;
        if (rank == bad) {
            const auto* first = static_cast<const std::int64_t*>(meshes[0].connectivity.data);
            ids.assign(first, first + meshes[0].connectivity.size);
            ids[3] = static_cast<std::int64_t>(meshes[0].nrPoints);
            meshes[0].connectivity.data = ids.data();
        }
        const bool ok = writeVtuFileCollective(MPI_COMM_WORLD, meshes.data(), meshes.size(),
                                               GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN,
                                               path.c_str());
        // The rank and its own mesh, in the user's terms.
        const std::string want = "writeVtuFileCollective: rank " + std::to_string(bad) +
                                 ": mesh 0: Cells, array \"connectivity\", index 3: point id ";
        expect(!ok && lastError().rfind(want, 0) == 0 && lastError().find("index 3") != std::string::npos,
               "a bad mesh on one rank: " + lastError());
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank == 0) expect(contents(path) == "old", "a bad mesh keeps the old file");
        MPI_Barrier(MPI_COMM_WORLD);
    }

    if (!anyPieces()) return;
    // One rank cannot write its part: a file-size limit of its own, as a
    // disk that fills under it. The write past the limit raises SIGXFSZ,
    // whose default action ends the process: ignored by the host, or left
    // at its default, the write must fail the call, not kill the rank.
    for (const auto disposition : {SIG_IGN, SIG_DFL}) {
        if (bad < 0) break;
        const std::string how = disposition == SIG_IGN ? " (SIGXFSZ ignored)" : " (SIGXFSZ at its default)";
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (rank == bad) {
            std::signal(SIGXFSZ, disposition);
            rlimit small = saved;
            small.rlim_cur = 600;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        const bool ok = writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(),
                                               GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN,
                                               path.c_str());
        if (rank == bad) ::setrlimit(RLIMIT_FSIZE, &saved);
        const std::string want = "writeVtuFileCollective: rank " + std::to_string(bad) +
                                 ": cannot write '" + path + "': ";
        expect(!ok && lastError().rfind(want, 0) == 0, "a rank that cannot write" + how + ": " + lastError());
        if (rank == bad) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            expect(sigismember(&pending, SIGXFSZ) == 0, "no SIGXFSZ is left pending" + how);
            expect(std::signal(SIGXFSZ, SIG_DFL) == disposition, "the host's SIGXFSZ action is kept" + how);
        }
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank == 0) {
            expect(contents(path) == "old", "a failed write keeps the old file");
            expect(temporaries(scratch) == 0, "a failed write leaves no temporary file");
        }
        MPI_Barrier(MPI_COMM_WORLD);
    }

    // Names that are written in place are refused.
    const std::string fifo = scratch + "/pipe.vtu";
    const std::string linked = scratch + "/linked.vtu";
    if (rank == 0) {
        ::unlink(fifo.c_str());
        ::mkfifo(fifo.c_str(), 0600);
        ::unlink(linked.c_str());
        ::link(path.c_str(), linked.c_str());
    }
    MPI_Barrier(MPI_COMM_WORLD);
    refusedEverywhere("a FIFO", path, mine, fifo, "writeVtuFileCollective: rank 0: '" + fifo + "' is no ordinary file");
    refusedEverywhere("a file with two links", path, mine, linked,
                      "writeVtuFileCollective: rank 0: '" + linked + "' has other links");
    if (rank == 0) ::unlink(linked.c_str());

    // A replaced file keeps its permission bits.
    if (rank == 0) ::chmod(path.c_str(), 0640);
    MPI_Barrier(MPI_COMM_WORLD);
    expect(writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(), GQHL_FORMAT_APPENDED,
                                  GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str()),
           "the write over the kept file: " + lastError());
    MPI_Barrier(MPI_COMM_WORLD);
    if (rank == 0) {
        struct stat status;
        expect(::stat(path.c_str(), &status) == 0 && (status.st_mode & 0777) == 0640,
               "the replaced file keeps mode 0640");
        expect(contents(path).rfind("<VTKFile", 0) == 0, "the replaced file is the new document");
    }
    MPI_Barrier(MPI_COMM_WORLD);
}

// Whether its cells are those it wrote before is each rank's own word: the
// ranks that give it write the same file as those that do not; any other
// bit of the format is still refused.
void cellsUnchangedOnSomeRanks() {
    if (!anyPieces()) return;
    const gridquill::test::SlabMeshes mine(rank, 1);
    const std::string path = scratch + "/unchanged.vtu";
    for (int step = 0; step < 2; ++step) {
        const int format = GQHL_FORMAT_APPENDED | (step == 1 && rank % 2 == 1 ? GQHL_CELLS_UNCHANGED : 0);
        expect(writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(), format,
                                      GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str()),
               "step " + std::to_string(step) + " with the cells said unchanged on odd ranks: " + lastError());
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank == 0) {
            const std::string serial = serialBytes(GQHL_FORMAT_APPENDED, GQ_BYTE_ORDER_LITTLE_ENDIAN, 1,
                                                   scratch + "/unchanged-serial.vtu");
            expect(!serial.empty() && contents(path) == serial,
                   "step " + std::to_string(step) + ": the file equals the serial one");
        }
        MPI_Barrier(MPI_COMM_WORLD);
    }
    const bool ok = writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(),
                                           GQHL_FORMAT_APPENDED | 0x200, GQ_BYTE_ORDER_LITTLE_ENDIAN,
                                           path.c_str());
    expect(!ok && lastError().find("unknown format 512") != std::string::npos,
           "another bit of the format is refused: " + lastError());
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    gridquill::test::MpiCheck checks;
    check = &checks;
    rank = checks.rank;
    ranks = checks.ranks;
    if (argc < 2) {
        if (rank == 0) std::fprintf(stderr, "usage: collective_test <scratch directory>\n");
        MPI_Finalize();
        return 2;
    }
    scratch = argv[1];
    sameBytesAsOneProcess();
    failures_();
    cellsUnchangedOnSomeRanks();
    const int status = checks.finish("collective_test");
    MPI_Finalize();
    return status;
}
