// SPDX-License-Identifier: BSD-3-Clause
// The collective write on the names that single-process saves are tested
// on: links followed to the file they end at, hard links and the process
// tree refused (a single process writes them in place), /dev/shm, names of
// the longest length, and a working directory deeper than PATH_MAX. Each
// written file holds the bytes of a collective write to a plain new name.
//   file_layer_test <scratch directory>
#include <gridquill_mpi.h>
#include <mpi.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mpi_check.h"
#include "slab_meshes.h"

namespace {

int rank = 0;
gridquill::test::MpiCheck* check = nullptr;
void expect(bool ok, const std::string& what) { check->expect(ok, what); }
using gridquill::test::contents;

std::string lastError() { return gridquill::test::lastMpiError(); }

// Pieces on rank 0 at least, whatever the number of ranks.
bool write(const std::string& fileName) {
    const gridquill::test::SlabMeshes mine(rank + 1);
    return writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(), GQHL_FORMAT_APPENDED,
                                  GQ_BYTE_ORDER_LITTLE_ENDIAN, fileName.c_str());
}

int temporaries(const std::string& dir) {
    int found = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strstr(e->d_name, ".gridquill-tmp") != nullptr) ++found;
        }
        closedir(d);
    }
    return found;
}

bool isLink(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

enum class Outcome { Written, Refused };

struct Case {
    std::string what;
    std::string name;                // as every rank passes it
    std::function<void()> setUp;     // on rank 0
    Outcome outcome;
    std::string landed;              // Written: where the document is, as rank 0 reads it
    std::string refusal;             // Refused: how the message goes on after "rank 0: "
    std::vector<std::string> kept;   // Refused: files that still hold "old"
    std::vector<std::string> dirs;   // where no temporary file may be left
    std::function<bool()> after;     // on rank 0: what else holds
};

void old(const std::string& path) { std::ofstream(path) << "old"; }

void run(const Case& c, const std::string& reference) {
    if (rank == 0 && c.setUp) c.setUp();
    MPI_Barrier(MPI_COMM_WORLD);
    const bool ok = write(c.name);
    const std::string message = lastError();
    MPI_Barrier(MPI_COMM_WORLD);
    if (c.outcome == Outcome::Written) {
        expect(ok, c.what + ": written: " + message);
        if (rank == 0) expect(contents(c.landed) == reference, c.what + ": " + c.landed + " holds the document");
    } else {
        const std::string want = "writeVtuFileCollective: rank 0: " + c.refusal;
        expect(!ok && message.rfind(want, 0) == 0,
               c.what + ": refused with '" + want + "...', not '" + message + "'");
        if (rank == 0) {
            for (const std::string& path : c.kept) expect(contents(path) == "old", c.what + ": " + path + " is kept");
        }
    }
    if (rank == 0) {
        for (const std::string& dir : c.dirs) expect(temporaries(dir) == 0, c.what + ": no temporary file in " + dir);
        if (c.after) expect(c.after(), c.what + ": the names around it are as they were");
    }
    MPI_Barrier(MPI_COMM_WORLD);
}

void namesAsTheCoreFollowsThem(const std::string& scratch) {
    const std::string reference = scratch + "/reference.vtu";
    expect(write(reference), "the plain write: " + lastError());
    MPI_Barrier(MPI_COMM_WORLD);
    const std::string bytes = rank == 0 ? contents(reference) : std::string();
    if (rank == 0) expect(bytes.rfind("<VTKFile", 0) == 0, "the plain write holds a document");

    const std::string d = scratch + "/names";
    // A directory of rank 0's making in /dev/shm, named to every rank.
    char made[64] = "/dev/shm/gridquill-mpi-test-XXXXXX";
    int haveShared = 1;
    if (rank == 0) haveShared = ::mkdtemp(made) != nullptr ? 1 : 0;
    MPI_Bcast(&haveShared, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Bcast(made, sizeof made, MPI_CHAR, 0, MPI_COMM_WORLD);
    const std::string shared = made;
    const std::string longName(NAME_MAX - 4, 'n');
    if (rank == 0) {
        ::mkdir(d.c_str(), 0700);
        ::mkdir((d + "/real").c_str(), 0700);
        ::mkdir((d + "/other").c_str(), 0700);
    }
    // /proc/self/cwd is each rank's own working directory, the same here.
    char cwd[PATH_MAX];
    const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
    const std::string fromCwd = haveCwd && d.rfind(cwd, 0) == 0 && d.size() > std::strlen(cwd)
                                    ? d.substr(std::strlen(cwd) + 1)
                                    : std::string();
    std::vector<Case> cases = {
        {"a link to a file", d + "/link.vtu",
         [&] {
             old(d + "/target.vtu");
             ::symlink("target.vtu", (d + "/link.vtu").c_str());
         },
         Outcome::Written, d + "/target.vtu", "", {}, {d},
         [&] { return isLink(d + "/link.vtu"); }},
        {"a chain of links through other directories", d + "/chain.vtu",
         [&] {
             old(d + "/other/end.vtu");
             ::symlink("real/step.vtu", (d + "/chain.vtu").c_str());
             ::symlink((d + "/other/end.vtu").c_str(), (d + "/real/step.vtu").c_str());
         },
         Outcome::Written, d + "/other/end.vtu", "", {}, {d, d + "/real", d + "/other"},
         [&] { return isLink(d + "/chain.vtu") && isLink(d + "/real/step.vtu"); }},
        {"a dangling link", d + "/dangling.vtu",
         [&] { ::symlink("made.vtu", (d + "/dangling.vtu").c_str()); },
         Outcome::Written, d + "/made.vtu", "", {}, {d},
         [&] { return isLink(d + "/dangling.vtu"); }},
        {"a name through a linked directory", d + "/linked-dir/x.vtu",
         [&] { ::symlink("real", (d + "/linked-dir").c_str()); },
         Outcome::Written, d + "/real/x.vtu", "", {}, {d, d + "/real"}, nullptr},
        {"a link back up with ..", d + "/real/../other/up.vtu", nullptr,
         Outcome::Written, d + "/other/up.vtu", "", {}, {d + "/other"}, nullptr},
        {"a loop of links", d + "/loop.vtu",
         [&] { ::symlink("loop.vtu", (d + "/loop.vtu").c_str()); },
         Outcome::Refused, "", "cannot open '" + d + "/loop.vtu': ", {}, {d}, nullptr},
        {"a file with another name", d + "/hard.vtu",
         [&] {
             old(d + "/hard-other.vtu");
             ::link((d + "/hard-other.vtu").c_str(), (d + "/hard.vtu").c_str());
         },
         Outcome::Refused, "", "'" + d + "/hard.vtu' has other links", {d + "/hard.vtu", d + "/hard-other.vtu"}, {d},
         nullptr},
        {"a link to a file with another name", d + "/to-hard.vtu",
         [&] { ::symlink("hard.vtu", (d + "/to-hard.vtu").c_str()); },
         Outcome::Refused, "", "'" + d + "/to-hard.vtu' has other links", {d + "/hard-other.vtu"}, {d},
         nullptr},
        {"a directory", d + "/real", nullptr, Outcome::Refused, "", "cannot open '" + d + "/real': ", {}, {d},
         nullptr},
        {"a name of the longest length", d + "/" + longName + ".vtu", nullptr,
         Outcome::Written, d + "/" + longName + ".vtu", "", {}, {d}, nullptr},
        {"a name of the longest length, replaced", d + "/" + longName + ".vtu",
         [&] { old(d + "/" + longName + ".vtu"); },
         Outcome::Written, d + "/" + longName + ".vtu", "", {}, {d}, nullptr},
    };
    // A directory whose name leaves the temporary file's too little room
    // within what Open MPI opens; other MPI libraries take it.
    const std::string roomless = d + "/" + std::string(std::max<std::size_t>(230 - d.size(), 1), 'r');
    if (rank == 0) ::mkdir(roomless.c_str(), 0700);
#if defined(OMPI_MAJOR_VERSION)
    cases.push_back({"a directory that leaves no room for the temporary name", roomless + "/x.vtu",
                     [&] { old(roomless + "/x.vtu"); }, Outcome::Refused, "",
                     "'" + roomless + "/x.vtu' lies in a directory whose name leaves no room", {roomless + "/x.vtu"},
                     {roomless}, nullptr});
#else
    cases.push_back({"a directory of a long name", roomless + "/x.vtu", [&] { old(roomless + "/x.vtu"); },
                     Outcome::Written, roomless + "/x.vtu", "", {}, {roomless}, nullptr});
#endif
    if (haveShared != 0) {
        cases.push_back({"a file in /dev/shm", shared + "/in-shm.vtu", [&] { old(shared + "/in-shm.vtu"); },
                         Outcome::Written, shared + "/in-shm.vtu", "", {}, {shared}, nullptr});
        cases.push_back({"a new name in /dev/shm", shared + "/new.vtu", nullptr, Outcome::Written,
                         shared + "/new.vtu", "", {}, {shared}, nullptr});
    } else if (rank == 0) {
        std::printf("no /dev/shm here: its cases are left out\n");
    }
    // The process's own descriptor, which a single process writes through.
    // Every rank takes part in every case: it is kept where all have one.
    struct stat out;
    int haveOut = ::fstat(1, &out) == 0 ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &haveOut, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (haveOut != 0) {
        cases.push_back({"the process's standard output", "/dev/stdout", nullptr, Outcome::Refused, "",
                         "'/dev/stdout' stands for a descriptor the process holds", {}, {}, nullptr});
    }
    if (!fromCwd.empty()) {
        cases.push_back({"a name through the process tree", "/proc/self/cwd/" + fromCwd + "/proc.vtu",
                         [&] { old(d + "/proc.vtu"); }, Outcome::Refused, "",
                         "'/proc/self/cwd/" + fromCwd + "/proc.vtu' lies in the kernel's process tree",
                         {d + "/proc.vtu"}, {d}, nullptr});
    }
    for (const Case& c : cases) run(c, bytes);
    if (rank == 0 && haveShared != 0) {
        ::unlink((shared + "/in-shm.vtu").c_str());
        ::unlink((shared + "/new.vtu").c_str());
        ::rmdir(shared.c_str());
    }
    MPI_Barrier(MPI_COMM_WORLD);
}

// Every rank works in a directory whose absolute name is longer than
// PATH_MAX, reached one step at a time, and names the file relative to it.
void aWorkingDirectoryDeeperThanPathMax(const std::string& scratch) {
    const std::string step(200, 'd');
    const int steps = PATH_MAX / 200 + 2;
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    bool entered = ::chdir(scratch.c_str()) == 0;
    for (int i = 0; entered && i < steps; ++i) {
        if (rank == 0) ::mkdir(step.c_str(), 0700);
        MPI_Barrier(MPI_COMM_WORLD);
        entered = ::chdir(step.c_str()) == 0;
    }
    expect(entered, "every rank enters the deep directory");
    char probe[PATH_MAX];
    expect(::getcwd(probe, sizeof probe) == nullptr, "the deep directory is longer than PATH_MAX");
    const std::string reference = rank == 0 ? contents(scratch + "/reference.vtu") : std::string();
#if defined(OMPI_MAJOR_VERSION)
    // Open MPI's file open fails there and faults as it cleans up: the
    // write is refused on every rank before it, and the old file kept.
    if (entered) {
        if (rank == 0) old("deep.vtu");
        MPI_Barrier(MPI_COMM_WORLD);
        const bool ok = write("deep.vtu");
        const std::string want = "writeVtuFileCollective: rank 0: cannot open 'deep.vtu': the working directory's name";
        expect(!ok && lastError().rfind(want, 0) == 0, "the deep directory under Open MPI: " + lastError());
        MPI_Barrier(MPI_COMM_WORLD);
        if (rank == 0) {
            expect(contents("deep.vtu") == "old", "the deep directory under Open MPI: the old file is kept");
            expect(temporaries(".") == 0, "the deep directory under Open MPI: no temporary file is left");
        }
        MPI_Barrier(MPI_COMM_WORLD);
    }
#else
    if (entered) {
        for (const bool replace : {false, true}) {
            const std::string what = replace ? "an old file in the deep directory" : "a new file in the deep directory";
            if (rank == 0 && replace) old("deep.vtu");
            MPI_Barrier(MPI_COMM_WORLD);
            expect(write("deep.vtu"), what + ": " + lastError());
            MPI_Barrier(MPI_COMM_WORLD);
            if (rank == 0) {
                expect(contents("deep.vtu") == reference, what + ": holds the document");
                expect(temporaries(".") == 0, what + ": no temporary file is left");
            }
            MPI_Barrier(MPI_COMM_WORLD);
        }
    }
#endif
    if (home >= 0) {
        expect(::fchdir(home) == 0, "back to the first working directory");
        ::close(home);
    }
    MPI_Barrier(MPI_COMM_WORLD);
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    gridquill::test::MpiCheck checks;
    check = &checks;
    rank = checks.rank;
    if (argc < 2) {
        if (rank == 0) std::fprintf(stderr, "usage: file_layer_test <scratch directory>\n");
        MPI_Finalize();
        return 2;
    }
    const std::string scratch = argv[1];
    namesAsTheCoreFollowsThem(scratch);
    aWorkingDirectoryDeeperThanPathMax(scratch);
    const int status = checks.finish("file_layer_test");
    MPI_Finalize();
    return status;
}
