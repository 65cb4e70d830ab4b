// SPDX-License-Identifier: BSD-3-Clause
// Output of a document's bytes to a file through a buffer of its own, so
// that every failure is seen with its reason and a failed save costs the
// host nothing it had on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "file/output_file.h"

namespace gridquill::file {

// A buffered writer to one file (see OutputFile for where the bytes go).
// Failures throw gridquill::Error with the messages of a document's save
// ("saveXmlDocument: cannot open '<name>': ...", "cannot create", "cannot
// write", "cannot replace"), always with the name as given.
class FileSink final {
public:
    // What a write adds to the host's memory is at most this buffer (its
    // pages are touched only as far as it fills), whatever the size of the
    // data: runs of kDirectWriteSize bytes or more never pass through it.
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;
    static constexpr std::size_t kDirectWriteSize = std::size_t{1} << 16;
    static constexpr std::uint64_t kNoByteLimit = std::numeric_limits<std::uint64_t>::max();

    // Opens the output for fileName. byteLimit is a fault-injection seam
    // for tests: once that many bytes have reached the file, the next write
    // is treated as failed with ENOSPC, as on a full disk.
    explicit FileSink(const char* fileName, std::uint64_t byteLimit = kNoByteLimit);
    // Gives up a file that was not closed, as discard() does.
    ~FileSink() = default;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Runs of at least kDirectWriteSize bytes go to the file straight from
    // the caller's memory, in one system call with whatever the buffer holds.
    void write(const void* data, std::size_t size);
    // Writes out the buffer and finishes the file: after it returns, the
    // name holds the whole document.
    void close();
    // Gives the file up without flushing (OutputFile::abandon()).
    void discard() noexcept;

    const OutputFile& file() const noexcept { return file_; }

private:
    void flush();
    void writeParts(const unsigned char* head, std::size_t headSize, const unsigned char* tail,
                    std::size_t tailSize);
    std::size_t roomForNextCall(std::size_t wanted);

    std::uint64_t byteLimit_;
    std::uint64_t written_ = 0;
    // Taken before the file is opened: opening in place truncates, and
    // running out of memory after that would cost the host its old file.
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t used_ = 0;
    OutputFile file_;
};

// Fault-injection seam for tests that reach the file through the writers:
// while an instance lives, every save on this thread opens its FileSink
// with this byte limit (currentFileByteLimit()). Instances nest.
class ScopedFileByteLimit {
public:
    explicit ScopedFileByteLimit(std::uint64_t byteLimit) noexcept;
    ~ScopedFileByteLimit();
    ScopedFileByteLimit(const ScopedFileByteLimit&) = delete;
    ScopedFileByteLimit& operator=(const ScopedFileByteLimit&) = delete;

private:
    std::uint64_t previous_;
};

// The limit of the innermost ScopedFileByteLimit of this thread, or
// FileSink::kNoByteLimit.
std::uint64_t currentFileByteLimit() noexcept;

}  // namespace gridquill::file
