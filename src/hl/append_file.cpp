// SPDX-License-Identifier: BSD-3-Clause
#include "append_file.h"

#include "utf8_path.h"

#include <cerrno>

#if defined(__has_include)
#if __has_include(<unistd.h>) && __has_include(<fcntl.h>) && !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#define GRIDQUILL_HL_HAVE_POSIX_WRITE 1
#endif
#endif

namespace gridquill::hl {

bool AppendFile::open(const std::string& path) {
    // Reopening drops the earlier file first, so that at most one of fd_ and stream_ is open.
    close();
#if defined(GRIDQUILL_HL_HAVE_POSIX_WRITE)
    if (!byStream_) {
        int flags = O_WRONLY | O_CREAT | O_TRUNC | O_APPEND;
#ifdef O_CLOEXEC
        flags |= O_CLOEXEC;
#endif
        fd_ = ::open(path.c_str(), flags, 0666);
        error_ = fd_ >= 0 ? 0 : errno;
        return fd_ >= 0;
    }
#else
    (void)byStream_;  // the stream is all there is
#endif
    stream_.clear();
    // A stream gives no error code of its own, so errno is zeroed to keep an older failure from
    // being taken for this one.
    errno = 0;
    stream_.open(pathFromUtf8(path), std::ios::binary | std::ios::out | std::ios::trunc);
    error_ = errno;
    return stream_.is_open() && stream_.good();
}

bool AppendFile::write(const std::string& bytes) {
#if defined(GRIDQUILL_HL_HAVE_POSIX_WRITE)
    if (fd_ >= 0) {
        std::size_t done = 0;
        // The system may take fewer bytes than asked: if 4 of 10 go out, the next round offers the
        // other 6. An empty string succeeds without a call.
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
        return true;
    }
#endif
    if (!stream_.is_open()) return false;
    errno = 0;
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Without the flush, bytes could wait in the buffer and their failure would surface only in a
    // later call.
    stream_.flush();
    if (stream_) return true;
    error_ = errno;
    // Drops the failed state, which would otherwise make every later write fail unattempted.
    stream_.clear();
    return false;
}

void AppendFile::close() noexcept {
#if defined(GRIDQUILL_HL_HAVE_POSIX_WRITE)
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
#endif
    if (stream_.is_open()) stream_.close();
}

}  // namespace gridquill::hl
