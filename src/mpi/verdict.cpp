// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/verdict.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace gridquill::mpi {
namespace {

// A rank that cannot even copy its message still sends these words.
constexpr char kNoMemory[] = "out of memory";

}  // namespace

Verdict::Verdict(MPI_Comm comm) : comm_(comm) { MPI_Comm_rank(comm, &rank_); }

void Verdict::fail(const char* message) noexcept {
    if (failed_) return;
    failed_ = true;
    try {
        local_ = message;
    } catch (...) {
        local_.clear();
    }
}

bool Verdict::agree(std::string& message) noexcept {
    const int mine = failed_ ? rank_ : INT_MAX;
    int first = INT_MAX;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, comm_);
    if (first == INT_MAX) return true;
    const char* words = local_.empty() ? kNoMemory : local_.c_str();
    std::uint64_t length = rank_ == first ? std::strlen(words) : 0;
    MPI_Bcast(&length, 1, MPI_UINT64_T, first, comm_);
    std::string text;
    try {
        text.assign(length, '\0');
    } catch (...) {
        text.clear();
    }
    // The length is sent in parts an int can count, and every rank takes
    // part in each, whatever its memory allowed.
    char scratch[256];
    for (std::uint64_t done = 0; done < length;) {
        const auto part = static_cast<int>(length - done < sizeof scratch ? length - done : sizeof scratch);
        if (rank_ == first) std::memcpy(scratch, words + done, static_cast<std::size_t>(part));
        MPI_Bcast(scratch, part, MPI_CHAR, first, comm_);
        if (!text.empty()) std::memcpy(&text[done], scratch, static_cast<std::size_t>(part));
        done += static_cast<std::uint64_t>(part);
    }
    try {
        message = "rank " + std::to_string(first) + ": " + (text.empty() ? std::string(kNoMemory) : text);
    } catch (...) {
        message.clear();
    }
    failed_ = true;
    return false;
}

}  // namespace gridquill::mpi
