// SPDX-License-Identifier: BSD-3-Clause
#include "file/process_tree.h"

#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace gridquill::file {

namespace {

#if defined(__linux__)
// PROC_SUPER_MAGIC of <linux/magic.h>, which not every C library installs.
constexpr unsigned long kProcessTreeType = 0x9fa0;
#endif

}  // namespace

// False also when either call fails, so a system without /proc or a bad descriptor counts as
// outside the tree.
bool inProcessTreeByDevice(int directory) noexcept {
    struct stat tree, status;
    return ::stat("/proc", &tree) == 0 && ::fstat(directory, &status) == 0 &&
           status.st_dev == tree.st_dev;
}

bool inProcessTree(int directory) noexcept {
#if defined(__linux__)
    struct statfs system;
    if (::fstatfs(directory, &system) == 0) {
        // The type of f_type differs between architectures, hence the cast. This answer is final;
        // devices are compared only when fstatfs fails.
        return static_cast<unsigned long>(system.f_type) == kProcessTreeType;
    }
#endif
    return inProcessTreeByDevice(directory);
}

}  // namespace gridquill::file
