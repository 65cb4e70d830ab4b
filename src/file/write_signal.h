// SPDX-License-Identifier: BSD-3-Clause
// Two signals can come from a write itself, and both end the process at
// their default action: SIGPIPE, when the reader of a pipe or FIFO has
// gone, and SIGXFSZ, when the file would grow past the process's file-size
// limit (RLIMIT_FSIZE). The library must fail such a write with "Broken
// pipe" or "File too large" and leave the host running, whatever the host
// made of the signals.
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace gridquill::file {

// Where the system has no way to take back one pending signal (no
// sigtimedwait, as on macOS), each file descriptor is told not to raise
// SIGPIPE instead (F_SETNOSIGPIPE, see output_target_posix.cpp), and SIGXFSZ
// keeps the host's disposition; that branch is not exercised by the tests,
// which run where sigtimedwait exists.
#if defined(__APPLE__)
#define GRIDQUILL_PIPE_SIGNAL_PER_DESCRIPTOR 1
#endif

// While it lives, SIGPIPE and SIGXFSZ are blocked in the calling thread. On
// destruction each of them that became pending meanwhile is taken back, so
// that it is never delivered, and the thread's mask is restored. One that
// was already pending before (a host that blocks it and has one waiting) is
// left pending as it was found: a second one raised by the write merges
// with it and cannot be told apart.
class WriteSignalGuard {
public:
    // Which calls run under the guard. Own: only this layer's writes, which
    // report each EPIPE and EFBIG (the errors that SIGPIPE and SIGXFSZ come
    // with) through noteError(), so that the pending signals are asked for
    // only after such a failure. Foreign: calls of another library (MPI-IO),
    // whose errors are not seen; the pending signals are always asked for.
    enum class Writes { Own, Foreign };
    explicit WriteSignalGuard(Writes writes = Writes::Foreign) noexcept;
    ~WriteSignalGuard();
    WriteSignalGuard(const WriteSignalGuard&) = delete;
    WriteSignalGuard& operator=(const WriteSignalGuard&) = delete;

    // For the guard of the calling thread: a write failed with `error`.
    static void noteError(int error) noexcept;

private:
#if !defined(_WIN32) && !defined(GRIDQUILL_PIPE_SIGNAL_PER_DESCRIPTOR)
    sigset_t previousMask_;
    bool blocked_ = false;
    bool foreign_ = true;
    bool raisedBefore_ = false;  // of an enclosing guard
    bool pipePendingBefore_ = false;
    bool sizePendingBefore_ = false;
#endif
};

}  // namespace gridquill::file
