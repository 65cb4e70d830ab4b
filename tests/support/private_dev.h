// SPDX-License-Identifier: BSD-3-Clause
// Tests that write to names under /dev run in a child process. When the
// tests run as root, that child first gets a /dev of its own (a fresh tmpfs
// in a private mount namespace, holding null, full and the standard links),
// so that a save that wrongly renamed over /dev/stdout or /dev/null would
// damage only that copy; other users cannot write to /dev at all.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace gridquill::testing {

// "" when the child may go on, or why it cannot.
inline std::string makePrivateDev() {
    if (::geteuid() != 0) return "";
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755,size=64k") != 0) {
        return std::string("mount: ") + std::strerror(errno);
    }
    const bool made = ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                      ::mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                      ::symlink("/proc/self/fd", "/dev/fd") == 0 &&
                      ::symlink("/proc/self/fd/0", "/dev/stdin") == 0 &&
                      ::symlink("/proc/self/fd/1", "/dev/stdout") == 0 &&
                      ::symlink("/proc/self/fd/2", "/dev/stderr") == 0;
    return made ? "" : std::string("mknod: ") + std::strerror(errno);
}

// What `attempt` returned in a child with its own /dev, "skip: <reason>"
// when no such child could be made, or nothing when the child did not end
// normally.
inline std::optional<std::string> withPrivateDev(const std::function<std::string()>& attempt) {
    return runInChild([&] {
        const std::string problem = makePrivateDev();
        return problem.empty() ? attempt() : "skip: " + problem;
    });
}

}  // namespace gridquill::testing
