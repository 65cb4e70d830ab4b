// SPDX-License-Identifier: BSD-3-Clause
// A write to a pipe or FIFO whose reader has gone raises SIGPIPE, whose
// default action ends the process. The library must fail such a write with
// "Broken pipe" and leave the host running, whatever the host made of the
// signal.
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace gridquill::xml {

// Where the system has no way to take back one pending signal (no
// sigtimedwait, as on macOS), each file descriptor is told not to raise it
// instead (F_SETNOSIGPIPE, see output_file_posix.cpp); that branch is not
// exercised by the tests, which run where sigtimedwait exists.
#if defined(__APPLE__)
#define GRIDQUILL_PIPE_SIGNAL_PER_DESCRIPTOR 1
#endif

// While it lives, SIGPIPE is blocked in the calling thread. On destruction a
// SIGPIPE that became pending meanwhile is taken back, so that it is never
// delivered, and the thread's mask is restored. One that was already
// pending before (a host that blocks SIGPIPE and has one waiting) is left
// pending as it was found: a second one raised by the write merges with it
// and cannot be told apart.
class PipeSignalGuard {
public:
    PipeSignalGuard() noexcept;
    ~PipeSignalGuard();
    PipeSignalGuard(const PipeSignalGuard&) = delete;
    PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

private:
#if !defined(_WIN32) && !defined(GRIDQUILL_PIPE_SIGNAL_PER_DESCRIPTOR)
    sigset_t previousMask_;
    bool blocked_ = false;
    bool pendingBefore_ = false;
#endif
};

}  // namespace gridquill::xml
