// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/run_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/error.h"

namespace gridquill::mpi {

void throwMpiError(const char* what, int code) {
    char text[MPI_MAX_ERROR_STRING + 1] = {0};
    int length = 0;
    // If MPI cannot translate the code, the message falls back to "MPI error <code>".
    if (MPI_Error_string(code, text, &length) != MPI_SUCCESS) length = 0;
    throw Error(std::string(what) + ": " + (length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "MPI error " + std::to_string(code)));
}

RunWriter::RunWriter(MPI_File file, std::uint64_t offset)
    : file_(file), offset_(offset), buffer_(new unsigned char[kBufferSize]) {}

// Ranges below kDirectSize (65536 bytes) are copied into the buffer, filling it across flushes if
// need be; larger ones bypass it. The last buffered bytes reach the file only through flush, which
// no destructor calls.
void RunWriter::write(const void* data, std::uint64_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= kDirectSize) {
        // Buffered bytes belong before this range, and writeAt starts at offset_, which counts
        // only what has left the buffer.
        flush();
        writeAt(bytes, size);
        offset_ += size;
        return;
    }
    while (size != 0) {
        if (used_ == kBufferSize) flush();
        const std::size_t room = kBufferSize - used_;
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
        std::memcpy(buffer_.get() + used_, bytes, chunk);
        used_ += chunk;
        bytes += chunk;
        size -= chunk;
    }
}

void RunWriter::writeRun(const xml::XmlRun& run) {
    const std::uint32_t width = run.swapWidth;
    if (width <= 1) return write(run.data, run.size);
    // The size must be a multiple of the width, since the loop below reverses whole groups only.
    if ((width != 2 && width != 4 && width != 8) || run.size % width != 0) {
        throw Error("an appended run cannot be swapped in groups of " + std::to_string(width));
    }
    const auto* bytes = static_cast<const unsigned char*>(run.data);
    std::uint64_t left = run.size;
    while (left != 0) {
        // A group is never split across two flushes: with 5 bytes free and width 8 the buffer is
        // emptied first, and with 13 free the rounding below uses 8.
        if (kBufferSize - used_ < width) flush();
        const std::size_t room = (kBufferSize - used_) / width * width;
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, room));
        unsigned char* out = buffer_.get() + used_;
        for (std::size_t group = 0; group < chunk; group += width) {
            // With width 4, the bytes 1 2 3 4 come out as 4 3 2 1; the source stays untouched.
            for (std::size_t i = 0; i < width; ++i) out[group + i] = bytes[group + width - 1 - i];
        }
        used_ += chunk;
        bytes += chunk;
        left -= chunk;
    }
}

void RunWriter::flush() {
    if (used_ == 0) return;
    writeAt(buffer_.get(), used_);
    // Both fields change only after writeAt returns, so offset() is unchanged by a flush, whether
    // it succeeds or throws.
    offset_ += used_;
    used_ = 0;
}

void RunWriter::writeAt(const void* data, std::uint64_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t at = offset_;
    while (size != 0) {
        // The cap keeps the count within an int: 2.5 GiB goes out as calls of 1, 1 and 0.5 GiB.
        const auto chunk = static_cast<int>(std::min(size, kLargestCall));
        MPI_Status status;
        const int code = MPI_File_write_at(file_, static_cast<MPI_Offset>(at),
                                           const_cast<unsigned char*>(bytes), chunk, MPI_BYTE,
                                           &status);
        if (code != MPI_SUCCESS) throwMpiError("MPI_File_write_at", code);
        int written = 0;
        MPI_Get_count(&status, MPI_BYTE, &written);
        // A call can succeed and still write fewer bytes, so the count is checked before moving
        // on.
        if (written != chunk) throw Error("MPI_File_write_at took " + std::to_string(written) + " of " + std::to_string(chunk) + " bytes");
        bytes += chunk;
        at += static_cast<std::uint64_t>(chunk);
        size -= static_cast<std::uint64_t>(chunk);
    }
}

}  // namespace gridquill::mpi
