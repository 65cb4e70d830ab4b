// SPDX-License-Identifier: BSD-3-Clause
#include "processors.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <cerrno>
#include <cstddef>
#include <thread>

namespace gridquill::hl {
namespace {

// Finds how many processors the work may use: allowedProcessors asks once, through
// countProcessors, which takes the first nonzero answer of the affinity mask and the machine, else
// 1. An asker answers 0 when it cannot tell, as hardware_concurrency itself does.
unsigned machineProcessors() noexcept { return std::thread::hardware_concurrency(); }

}  // namespace

unsigned affinityProcessors() noexcept {
#if defined(__linux__) && defined(CPU_ALLOC)
    // A machine of more processors than a cpu_set_t holds answers EINVAL:
    // the set grows until the kernel's fits.
    for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(size));
        if (set == nullptr) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(size));
        CPU_ZERO_S(bytes, set);
        const int result = ::sched_getaffinity(0, bytes, set);
        // Saved at once, because CPU_FREE may change errno before the EINVAL test.
        const int error = errno;
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0) return count > 0 ? static_cast<unsigned>(count) : 0;
        if (error != EINVAL) return 0;
    }
    // Reached when the kernel refuses even the largest set tried.
    return 0;
#else
    return 0;
#endif
}

unsigned countProcessors(unsigned (*affinity)() noexcept, unsigned (*machine)() noexcept) noexcept {
    if (const unsigned allowed = affinity()) return allowed;
    if (const unsigned all = machine()) return all;
    return 1;
}

unsigned allowedProcessors() noexcept {
    // Holds the mask of the thread that calls first; later changes of affinity are not seen.
    static const unsigned allowed = countProcessors(affinityProcessors, machineProcessors);
    return allowed;
}

}  // namespace gridquill::hl
