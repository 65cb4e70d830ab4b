// SPDX-License-Identifier: BSD-3-Clause
// What the MPI test programs share: a failure count of this rank, the
// bytes of a file, the companion's last error, and the verdict of all
// ranks at the end. They are plain MPI programs (GoogleTest does not run
// across ranks), started by examples/mpi/run.sh.
#pragma once

#include <gridquill_mpi.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace gridquill::test {

struct MpiCheck {
    int rank = 0;
    int ranks = 1;
    int failures = 0;

    MpiCheck() {
        MPI_Comm_rank(MPI_COMM_WORLD, &rank);
        MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    }

    void expect(bool ok, const std::string& what) {
        if (ok) return;
        std::fprintf(stderr, "rank %d: FAILED: %s\n", rank, what.c_str());
        ++failures;
    }

    // The failures of every rank, printed by rank 0; the exit status.
    int finish(const char* program) const {
        int total = 0;
        MPI_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
        if (rank == 0) std::printf("%s on %d ranks: %d failures\n", program, ranks, total);
        return total == 0 ? 0 : 1;
    }
};

inline std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string lastMpiError() {
    const char* message = nullptr;
    gqmpiGetLastErrorMessage(&message);
    return message != nullptr ? message : "(none)";
}

}  // namespace gridquill::test
