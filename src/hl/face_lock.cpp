// SPDX-License-Identifier: BSD-3-Clause
// One process-wide lock for faces written in a language that has no lock of
// its own (standard Fortran without OpenMP), so that their own tables of
// records can be shared by the host's threads.
#include "hl_error.h"

#include <gridquill_hl.h>

#include <mutex>

namespace {

std::mutex& faceMutex() noexcept {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// A face takes the lock between a failed call and the reading of its
// message, so success leaves the thread's last error as it was.
extern "C" GQHL_API bool gqhlFaceLock(void) {
    return gridquill::hl::guardedCall(
        [](const char* text) noexcept { gridquill::hl::setThreadError(text); }, []() noexcept {},
        [] { faceMutex().lock(); });
}

extern "C" GQHL_API void gqhlFaceUnlock(void) { faceMutex().unlock(); }
