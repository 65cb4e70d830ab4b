// SPDX-License-Identifier: BSD-3-Clause
// A heap that fails on request, for out-of-memory tests. Linking
// failing_heap.cpp into a test binary replaces the global operator new and
// operator delete family of the whole process (the library's calls
// included) with counting versions, and, where no sanitizer owns malloc,
// also malloc, calloc and realloc (which the text of text data arrays uses).
#pragma once

#include <cstdint>

namespace gridquill::testing::heap {

enum class Failure {
    // Only the n-th request fails; later ones succeed again.
    Once,
    // The n-th request and every operator new request after it fail, as
    // when the heap is exhausted for good.
    FromThenOn,
};

// Starts counting requests from 0; request number n (from 1) fails.
void arm(std::uint64_t n, Failure failure);

struct Counts {
    std::uint64_t requests;  // requests counted while armed
    std::uint64_t failed;    // of which made to fail
};
// Stops counting and failing.
Counts disarm();

// Blocks from operator new not yet given back, counted whether armed or not.
std::int64_t liveBlocks();

// Whether malloc, calloc and realloc are counted too (not under a sanitizer,
// which brings its own malloc).
bool countsMalloc();

}  // namespace gridquill::testing::heap
