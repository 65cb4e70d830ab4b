// SPDX-License-Identifier: BSD-3-Clause
// Freed text memory kept by the thread that frees it, for the next text of
// that thread: a host that writes step after step then encodes into pages
// that are already mapped instead of faulting fresh ones in at every step.
// No lock: each thread keeps its own, and gives it back when it ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gridquill::arrays {

// A kept block: malloc'd memory of at least capacity bytes.
struct KeptText {
    char* data;
    std::size_t capacity;
};

// A block that this thread kept: one that last held a text of the same key
// (the same values, step after step) whatever its size, else the smallest
// of at least least bytes and at most four times that; {nullptr, 0} when
// there is none. A block smaller than least grows as its text needs.
KeptText takeKeptText(std::size_t least, std::uint64_t key) noexcept;

// Keeps the block for this thread's next texts, as far as the bound of
// GRIDQUILL_TEXT_REUSE_MIB allows, and frees it otherwise.
void keepText(char* data, std::size_t capacity, std::uint64_t key) noexcept;

// What this thread keeps now, in bytes.
std::size_t keptTextBytes() noexcept;

}  // namespace gridquill::arrays
