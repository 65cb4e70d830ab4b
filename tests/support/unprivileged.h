// SPDX-License-Identifier: BSD-3-Clause
// Root ignores permission bits, so tests of permission failures run their
// attempt in a child process that gives up root first and reports back
// through a pipe. The child works from inside `directory`, so that the
// directories above it need not be open to that user.
#pragma once

#include <grp.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace gridquill::testing {

// What `attempt` returned in the child, or nothing when the child could not
// be started or could not give up root.
inline std::optional<std::string> runUnprivileged(const std::string& directory,
                                                  const std::function<std::string()>& attempt) {
    return runInChild([&]() -> std::string {
        bool dropped = ::chdir(directory.c_str()) == 0;
        if (dropped && ::geteuid() == 0) {
            dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        }
        if (!dropped) ::_exit(1);
        return attempt();
    });
}

}  // namespace gridquill::testing
