// SPDX-License-Identifier: BSD-3-Clause
// The collective write runs its checks on the calling thread unless the
// host asked the high-level library for threads, and leaves the host's own
// settings as it found them.
//   threads_test <scratch directory>
#include <gridquill_mpi.h>
#include <mpi.h>

#include <cstdio>
#include <string>

#include "mpi_check.h"
#include "slab_meshes.h"

namespace {

gridquill::test::MpiCheck* check = nullptr;
void expect(bool ok, const std::string& what) { check->expect(ok, what); }

bool write(const std::string& path, int rank) {
    const gridquill::test::SlabMeshes mine(rank + 1);
    return writeVtuFileCollective(MPI_COMM_WORLD, mine.data(), mine.size(), GQHL_FORMAT_APPENDED,
                                  GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str());
}

// The setting of `scope`, read by setting it again to what it was.
std::uint32_t setting(std::int32_t scope) {
    std::uint32_t held = 0;
    gqhlSetThreads(scope, 0, &held);
    gqhlSetThreads(scope, held, nullptr);
    return held;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    gridquill::test::MpiCheck checks;
    check = &checks;
    if (argc < 2) {
        if (checks.rank == 0) std::fprintf(stderr, "usage: threads_test <scratch directory>\n");
        MPI_Finalize();
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/threads.vtu";
    struct Case {
        const char* what;
        std::uint32_t process;
        std::uint32_t threadDefault;
    };
    const Case cases[] = {
        {"no setting of the host's", 0, 0},
        {"a default of the host's for its thread", 0, 3},
        {"the host's word for the process", 2, 0},
        {"both", 4, 2},
    };
    for (const Case& c : cases) {
        gqhlSetThreads(GQHL_THREADS_PROCESS, c.process, nullptr);
        gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, c.threadDefault, nullptr);
        expect(write(path, checks.rank), std::string(c.what) + ": written: " + gridquill::test::lastMpiError());
        expect(setting(GQHL_THREADS_PROCESS) == c.process, std::string(c.what) + ": the process's setting is kept");
        expect(setting(GQHL_THREADS_THREAD_DEFAULT) == c.threadDefault,
               std::string(c.what) + ": the thread's default is put back");
    }
    gqhlSetThreads(GQHL_THREADS_PROCESS, 0, nullptr);
    gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, 0, nullptr);
    const int status = checks.finish("threads_test");
    MPI_Finalize();
    return status;
}
