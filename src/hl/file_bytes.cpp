// SPDX-License-Identifier: BSD-3-Clause
// Reading a collection file in blocks up to one byte past its limit, so
// that pipes and files growing while read are bounded too.
#include "file_bytes.h"

#include "utf8_path.h"

#include <cerrno>
#include <fstream>

#if defined(__has_include)
#if __has_include(<unistd.h>) && __has_include(<fcntl.h>) && !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#define GRIDQUILL_HL_HAVE_POSIX_READ 1
#endif
#endif

namespace gridquill::hl {
namespace {

// Also the most by which the text can outgrow maxBytes before the read is given up, since the
// limit is tested after each block.
constexpr std::size_t blockSize = 65536;

}  // namespace

FileRead readFileBytesByStream(const std::string& path, std::uint64_t maxBytes,
                               std::string& bytes, int& error) {
    // Cleared so that an open that fails without setting errno reports 0 and not a stale value.
    errno = 0;
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = errno;
        return FileRead::cannotOpen;
    }
    std::string text;
    char block[blockSize];
    // The last, short read sets the fail bit but still delivers bytes, so they are appended before
    // the loop tests the stream: 70000 bytes arrive as 65536 and then 4464.
    while (in) {
        in.read(block, sizeof block);
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > maxBytes) return FileRead::tooLarge;
    }
    // End of file sets the eof and fail bits too; only the bad bit marks a real read error.
    if (in.bad()) {
        error = 0;
        return FileRead::cannotRead;
    }
    bytes.swap(text);
    return FileRead::ok;
}

FileRead readFileBytes(const std::string& path, std::uint64_t maxBytes, std::string& bytes,
                       int& error) {
#if defined(GRIDQUILL_HL_HAVE_POSIX_READ)
    int flags = O_RDONLY;
#ifdef O_CLOEXEC
    // Keeps the descriptor from leaking into a program that the host starts while the file is
    // open.
    flags |= O_CLOEXEC;
#endif
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        error = errno;
        return FileRead::cannotOpen;
    }
    // Closes the descriptor on each way out, including a bad_alloc from append.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string text;
    char block[blockSize];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0) {
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (errno == EINTR) continue;
            error = errno;
            return FileRead::cannotRead;
        }
        // Only 0 marks the end. A short read does not, as pipes often deliver less than a block.
        if (got == 0) break;
        text.append(block, static_cast<std::size_t>(got));
        // A file of exactly maxBytes passes; one byte more is refused, and bytes keeps its old
        // content.
        if (text.size() > maxBytes) return FileRead::tooLarge;
    }
    bytes.swap(text);
    return FileRead::ok;
#else
    return readFileBytesByStream(path, maxBytes, bytes, error);
#endif
}

}  // namespace gridquill::hl
