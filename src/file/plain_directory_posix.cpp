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

#include <cstdint>

namespace gridquill::file {

#if defined(GRIDQUILL_HAS_OPENAT2) && defined(O_PATH)

int openPlainDirectory(const char* path) noexcept {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(O_PATH | O_DIRECTORY | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    return fd >= 0 ? static_cast<int>(fd) : -1;
}

#else

int openPlainDirectory(const char*) noexcept { return -1; }

#endif

}  // namespace gridquill::file
