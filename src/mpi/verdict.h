// SPDX-License-Identifier: BSD-3-Clause
// One verdict over all ranks of a communicator: no rank returns before
// every rank knows whether all of them succeeded, and which rank failed
// first in what words, so that a failure on one rank never leaves the
// others waiting in a collective call.
#pragma once

#include <mpi.h>

#include <exception>
#include <string>

namespace gridquill::mpi {

class Verdict {
public:
    explicit Verdict(MPI_Comm comm);

    // Runs a local step unless this rank has failed already; whatever it
    // throws becomes this rank's failure.
    template <class Step>
    void attempt(Step&& step) noexcept {
        if (failed()) return;
        try {
            step();
        } catch (const std::exception& error) {
            fail(error.what());
        } catch (...) {
            fail("unexpected error");
        }
    }
    void fail(const char* message) noexcept;
    bool failed() const noexcept { return failed_; }

    // Collective. True when no rank has failed; otherwise false on every
    // rank, with message set to "rank <r>: <its words>" for the lowest rank
    // r that failed.
    bool agree(std::string& message) noexcept;

    int rank() const noexcept { return rank_; }

private:
    MPI_Comm comm_;
    int rank_ = 0;
    bool failed_ = false;
    std::string local_;
};

}  // namespace gridquill::mpi
