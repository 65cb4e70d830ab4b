// SPDX-License-Identifier: BSD-3-Clause
// Runs a test's attempt in a forked child that reports back through a pipe,
// for what the test process itself must not do or undergo: give up root,
// change its mounts, be killed or run out of file size.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace gridquill::testing {

// What `attempt` returned in the child, or nothing when the child could not
// be started, could not send its message, or did not exit with status 0.
inline std::optional<std::string> runInChild(const std::function<std::string()>& attempt) {
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::string message = attempt();
        const bool sent = ::write(channel[1], message.data(), message.size()) ==
                          static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 1);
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
