// SPDX-License-Identifier: BSD-3-Clause
#include "thread_count.h"

#include <gridquill_hl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "hl_error.h"
#include "processors.h"

namespace gridquill::hl {
namespace {

// Two settings, one atomic for the process and one per thread, are clamped when stored, and 0
// means unset. checkThreads falls through them and the environment's count to the processors
// allowed, so clearing one uncovers the next source. gqhlSetThreads swaps a setting and hands back
// the old value, with which a caller can restore it.
std::atomic<unsigned> processThreads{0};
thread_local unsigned threadDefault = 0;

unsigned environmentThreads() noexcept {
    // Read once, when checkThreads first finds no process setting; later changes to the variable
    // go unseen.
    static const unsigned threads = parseThreadCount(std::getenv("GRIDQUILL_THREADS"));
    return threads;
}

unsigned bounded(std::uint32_t threads) noexcept { return std::min<std::uint32_t>(threads, kMostThreads); }

}  // namespace

unsigned parseThreadCount(const char* text) noexcept {
    if (text == nullptr || *text == '\0') return 0;
    unsigned long count = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // One other character voids the whole text: "8x" and "-1" give 0, as if unset.
        if (*c < '0' || *c > '9') return 0;
        // Clamping at each digit keeps long input from overflowing: "100" goes 1, 10, 64.
        count = std::min<unsigned long>(count * 10 + static_cast<unsigned long>(*c - '0'), kMostThreads);
    }
    return static_cast<unsigned>(count);
}

unsigned checkThreads() noexcept {
    if (const unsigned set = processThreads.load(std::memory_order_relaxed)) return set;
    if (const unsigned asked = environmentThreads()) return asked;
    if (threadDefault != 0) return threadDefault;
    return std::min(allowedProcessors(), kMostDefaultThreads);
}

unsigned setProcessThreads(std::uint32_t threads) noexcept {
    return processThreads.exchange(bounded(threads), std::memory_order_relaxed);
}

unsigned setThreadDefault(std::uint32_t threads) noexcept {
    const unsigned before = threadDefault;
    threadDefault = bounded(threads);
    return before;
}

}  // namespace gridquill::hl

extern "C" GQHL_API bool gqhlSetThreads(int32_t scope, uint32_t threads, uint32_t* previous) {
    using namespace gridquill::hl;
    return guardedThreadCall([&] {
        unsigned before = 0;
        if (scope == GQHL_THREADS_PROCESS) {
            before = setProcessThreads(threads);
        } else if (scope == GQHL_THREADS_THREAD_DEFAULT) {
            before = setThreadDefault(threads);
        } else {
            // Thrown before anything is stored, so *previous also stays untouched.
            throw Error("gqhlSetThreads: unknown scope " + std::to_string(scope));
        }
        if (previous != nullptr) *previous = before;
    });
}
