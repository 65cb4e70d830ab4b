// SPDX-License-Identifier: BSD-3-Clause
// Writes a run of byte ranges to one place of an MPI file: small ranges
// (the byte counts) and swapped values pass through a bounded buffer, large
// ones go from the host's memory in calls of at most 1 GiB, since MPI counts
// are ints.
#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "xml/xml_tree.h"

namespace gridquill::mpi {

class RunWriter {
public:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    static constexpr std::size_t kDirectSize = std::size_t{1} << 16;
    static constexpr std::uint64_t kLargestCall = std::uint64_t{1} << 30;

    RunWriter(MPI_File file, std::uint64_t offset);
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    void write(const void* data, std::uint64_t size);
    // A run of the appended block, each group of swapWidth bytes reversed
    // where it has one.
    void writeRun(const xml::XmlRun& run);
    // Writes out what the buffer holds. Throws gridquill::Error with MPI's
    // words when a write fails or falls short.
    void flush();
    std::uint64_t offset() const noexcept { return offset_ + used_; }

private:
    void writeAt(const void* data, std::uint64_t size);

    MPI_File file_;
    std::uint64_t offset_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t used_ = 0;
};

// "<what>: <MPI's error string>"
[[noreturn]] void throwMpiError(const char* what, int code);

}  // namespace gridquill::mpi
