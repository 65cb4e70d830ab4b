// SPDX-License-Identifier: BSD-3-Clause
// Root ignores permission bits, so tests of permission failures run their
// attempt in a child process that gives up root first and reports back
// through a pipe. The child works from inside `directory`, so that the
// directories above it need not be open to that user.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace gridquill::testing {

// What `attempt` returned in the child, or nothing when the child could not
// be started or could not give up root.
inline std::optional<std::string> runUnprivileged(const std::string& directory,
                                                  const std::function<std::string()>& attempt) {
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        bool dropped = ::chdir(directory.c_str()) == 0;
        if (dropped && ::geteuid() == 0) {
            dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        }
        std::string message;
        if (dropped) message = attempt();
        if (dropped && ::write(channel[1], message.data(), message.size()) < 0) dropped = false;
        ::_exit(dropped ? 0 : 1);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    ssize_t count;
    while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return message;
}

}  // namespace gridquill::testing
