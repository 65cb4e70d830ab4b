// SPDX-License-Identifier: BSD-3-Clause
#include "xml/pipe_signal.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace gridquill::xml {

#if defined(GRIDQUILL_PIPE_SIGNAL_PER_DESCRIPTOR)

// The guard has no state in this branch and leaves the thread's mask alone.
PipeSignalGuard::PipeSignalGuard() noexcept = default;
PipeSignalGuard::~PipeSignalGuard() = default;

#else

namespace {

sigset_t pipeSignal() noexcept {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool pipeSignalPending() noexcept {
    sigset_t pending;
    sigemptyset(&pending);
    // A failed query counts as not pending.
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

PipeSignalGuard::PipeSignalGuard() noexcept {
    const sigset_t set = pipeSignal();
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &set, &previousMask_) == 0;
    // Asked only after blocking, since an unblocked SIGPIPE would be delivered instead of staying
    // pending.
    pendingBefore_ = blocked_ && pipeSignalPending();
}

PipeSignalGuard::~PipeSignalGuard() {
    if (!blocked_) return;
    // The calls below may overwrite errno, which would hide the EPIPE of a write made under the
    // guard.
    const int savedErrno = errno;
    if (!pendingBefore_ && pipeSignalPending()) {
        const sigset_t set = pipeSignal();
        const timespec noWait{0, 0};
        // The zero timeout makes this a poll that cannot hang; only an interruption by another
        // signal repeats it. It must precede the mask's restoration, which would deliver a SIGPIPE
        // still pending.
        while (::sigtimedwait(&set, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    errno = savedErrno;
}

#endif

}  // namespace gridquill::xml
