// SPDX-License-Identifier: BSD-3-Clause
// How many of a test's random samples to draw: all of them, or the share in
// percent that GRIDQUILL_TEST_SAMPLES gives (1 to 100). The CI runs the
// tests under valgrind with a small share: memcheck reports a fault on the
// first sample that reaches it, at some fifty times the cost of each, and
// the full comparison runs natively and under the sanitizers.
#pragma once

#include <cstdlib>

namespace gridquill::test {

inline int samples(int all) {
    const char* share = std::getenv("GRIDQUILL_TEST_SAMPLES");
    if (!share || !*share) return all;
    const long percent = std::strtol(share, nullptr, 10);
    if (percent <= 0 || percent >= 100) return all;
    const long some = static_cast<long>(all) * percent / 100;
    return some > 0 ? static_cast<int>(some) : 1;
}

}  // namespace gridquill::test
