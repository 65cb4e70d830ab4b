// SPDX-License-Identifier: BSD-3-Clause
#include "file/write_signal.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace gridquill::file {

#if defined(GRIDQUILL_PIPE_SIGNAL_PER_DESCRIPTOR)

WriteSignalGuard::WriteSignalGuard(Writes) noexcept {}
WriteSignalGuard::~WriteSignalGuard() = default;
void WriteSignalGuard::noteError(int) noexcept {}

#else

namespace {

// Set by a write of this thread that failed as SIGPIPE or SIGXFSZ is raised.
thread_local bool signalRaised = false;

sigset_t signalSet(int first, int second) noexcept {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, first);
    if (second != 0) sigaddset(&set, second);
    return set;
}

// The pending signals; empty where they cannot be read.
sigset_t pendingSignals() noexcept {
    sigset_t set;
    sigemptyset(&set);
    if (::sigpending(&set) != 0) sigemptyset(&set);
    return set;
}

// Takes back the one pending instance of `signal` (standard signals do not
// queue), so that restoring the mask delivers nothing.
void takeBack(int signal) noexcept {
    const sigset_t set = signalSet(signal, 0);
    const timespec noWait{0, 0};
    while (::sigtimedwait(&set, nullptr, &noWait) < 0 && errno == EINTR) {
    }
}

}  // namespace

void WriteSignalGuard::noteError(int error) noexcept {
    if (error == EPIPE || error == EFBIG) signalRaised = true;
}

WriteSignalGuard::WriteSignalGuard(Writes writes) noexcept
    : foreign_(writes == Writes::Foreign), raisedBefore_(signalRaised) {
    signalRaised = false;
    const sigset_t set = signalSet(SIGPIPE, SIGXFSZ);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &set, &previousMask_) == 0;
    if (!blocked_) return;
    // A signal that the thread did not block cannot be pending: it would
    // have been delivered (or discarded, when ignored). Only a host that
    // blocks one can have one waiting, so only then are they asked for.
    if (sigismember(&previousMask_, SIGPIPE) != 1 && sigismember(&previousMask_, SIGXFSZ) != 1) return;
    const sigset_t before = pendingSignals();
    pipePendingBefore_ = sigismember(&before, SIGPIPE) == 1;
    sizePendingBefore_ = sigismember(&before, SIGXFSZ) == 1;
}

WriteSignalGuard::~WriteSignalGuard() {
    const bool raised = signalRaised;
    signalRaised = raisedBefore_ || raised;
    if (!blocked_) return;
    const int savedErrno = errno;
    if (foreign_ || raised) {
        const sigset_t now = pendingSignals();
        if (!pipePendingBefore_ && sigismember(&now, SIGPIPE) == 1) takeBack(SIGPIPE);
        if (!sizePendingBefore_ && sigismember(&now, SIGXFSZ) == 1) takeBack(SIGXFSZ);
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    errno = savedErrno;
}

#endif

}  // namespace gridquill::file
