// SPDX-License-Identifier: BSD-3-Clause
#include "file/file_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace gridquill::file {

namespace {

// Linux moves at most about 2 GiB per write(2) (and Windows' WriteFile
// counts in 32 bits); asking for less keeps each call well inside both.
constexpr std::size_t kMaxWriteCall = std::size_t{1} << 30;

thread_local std::uint64_t injectedByteLimit = FileSink::kNoByteLimit;

}  // namespace

FileSink::FileSink(const char* fileName, std::uint64_t byteLimit)
    : byteLimit_(byteLimit), buffer_(new unsigned char[kBufferSize]), file_(fileName) {}

void FileSink::write(const void* data, std::size_t size) {
    if (size == 0) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= kDirectWriteSize) {
        // The buffered bytes and a large run leave in one call, which keeps
        // a borrowed array from costing a flush of its own.
        const std::size_t headSize = used_;
        // Emptied first: after a failure the buffered bytes are lost for good.
        used_ = 0;
        writeParts(buffer_.get(), headSize, bytes, size);
        return;
    }
    if (size > kBufferSize - used_) flush();
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
}

void FileSink::close() {
    flush();
    file_.commit();
}

void FileSink::discard() noexcept {
    used_ = 0;
    file_.abandon();
}

void FileSink::flush() {
    if (used_ == 0) return;
    const std::size_t size = used_;
    used_ = 0;
    writeParts(buffer_.get(), size, nullptr, 0);
}

// At most `wanted` bytes, within one call's limit and the injected byte limit.
std::size_t FileSink::roomForNextCall(std::size_t wanted) {
    std::size_t chunk = std::min(wanted, kMaxWriteCall);
    if (byteLimit_ != kNoByteLimit) {
        const std::uint64_t room = byteLimit_ > written_ ? byteLimit_ - written_ : 0;
        if (room == 0) {
            file_.failWrite(std::generic_category().message(ENOSPC));
        }
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, room));
    }
    return chunk;
}

void FileSink::writeParts(const unsigned char* head, std::size_t headSize,
                          const unsigned char* tail, std::size_t tailSize) {
    while (headSize + tailSize != 0) {
        const std::size_t chunk = roomForNextCall(headSize + tailSize);
        const std::size_t fromHead = std::min(headSize, chunk);
        std::size_t done = file_.write(head, fromHead, tail, chunk - fromHead);
        written_ += done;
        const std::size_t headDone = std::min(done, headSize);
        head += headDone;
        headSize -= headDone;
        done -= headDone;
        tail += done;
        tailSize -= done;
    }
}

ScopedFileByteLimit::ScopedFileByteLimit(std::uint64_t byteLimit) noexcept
    : previous_(injectedByteLimit) {
    injectedByteLimit = byteLimit;
}

ScopedFileByteLimit::~ScopedFileByteLimit() { injectedByteLimit = previous_; }

std::uint64_t currentFileByteLimit() noexcept { return injectedByteLimit; }

}  // namespace gridquill::file
