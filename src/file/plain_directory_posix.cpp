// SPDX-License-Identifier: BSD-3-Clause
#include "file/plain_directory.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#if defined(__linux__) && defined(SYS_openat2) && defined(__has_include)
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define GRIDQUILL_HAS_OPENAT2 1
#endif
#endif

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace gridquill::file {

#if defined(GRIDQUILL_HAS_OPENAT2) && defined(O_PATH)

namespace {

// A kernel (or an emulator, or valgrind) without the call says so once.
std::atomic<bool> withoutTheCall{false};

}  // namespace

int openPlainDirectory(const char* path) noexcept {
    // Relaxed order is enough: the flag guards no other data, and a thread that still reads false
    // only makes one more call that fails.
    if (withoutTheCall.load(std::memory_order_relaxed)) return -1;
    // The braces zero every field; openat2 refuses a nonzero mode when no file is to be created.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(O_PATH | O_DIRECTORY | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Only ENOSYS is remembered, since it holds for every path. ELOOP or ENOENT concerns this path
    // alone, and the next one may open.
    if (errno == ENOSYS) withoutTheCall.store(true, std::memory_order_relaxed);
    return -1;
}

#else

int openPlainDirectory(const char*) noexcept { return -1; }

#endif

}  // namespace gridquill::file
