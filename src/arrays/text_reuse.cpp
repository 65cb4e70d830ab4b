// SPDX-License-Identifier: BSD-3-Clause
#include "arrays/text_reuse.h"

#include <cstdlib>

#include "gridquill.h"

namespace gridquill::arrays {
namespace {

constexpr std::size_t kKeptBytes = std::size_t{GRIDQUILL_TEXT_REUSE_MIB} << 20;
// A text array of a mesh is one of a few (points, three cell arrays and
// the results), and a write has a handful of pieces.
constexpr std::size_t kKeptBlocks = 16;
// Smaller blocks come back from the allocator's own free lists without a
// fault, so keeping them would only take places from larger ones.
constexpr std::size_t kSmallestKept = std::size_t{64} << 10;
// The largest block, in multiples of what is asked, given to a text of
// other values: integers of seven digits take four times their shortest text.
constexpr std::size_t kLargestShare = 4;

struct Entry {
    char* data;
    std::size_t capacity;
    std::uint64_t key;
};

enum class Phase : unsigned char { Unused, Keeping, Ended };

// Trivially destructible, so that it stays readable during the thread's
// end, after the closer below has run: a text freed then is freed at once.
struct Kept {
    Entry entries[kKeptBlocks];
    std::size_t count;
    std::size_t bytes;
    Phase phase;
};

thread_local Kept kept{};

void release(std::size_t index) noexcept {
    std::free(kept.entries[index].data);
    kept.bytes -= kept.entries[index].capacity;
    kept.entries[index] = kept.entries[--kept.count];
}

// Gives the thread's blocks back when it ends.
struct Closer {
    Closer() noexcept = default;
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    ~Closer() {
        while (kept.count != 0) release(kept.count - 1);
        kept.phase = Phase::Ended;
    }
};

bool startKeeping() noexcept {
    if (kept.phase == Phase::Unused) {
        // Constructed on the first pass only, and destroyed when the thread ends.
        static thread_local Closer closer;
        (void)closer;
        kept.phase = Phase::Keeping;
    }
    return kept.phase == Phase::Keeping;
}

std::size_t smallest() noexcept {
    std::size_t found = 0;
    for (std::size_t i = 1; i < kept.count; ++i) {
        if (kept.entries[i].capacity < kept.entries[found].capacity) found = i;
    }
    return found;
}

}  // namespace

KeptText takeKeptText(std::size_t least, std::uint64_t key) noexcept {
    std::size_t found = kept.count;
    for (std::size_t i = 0; i < kept.count; ++i) {
        const Entry& entry = kept.entries[i];
        // The same values' block held their text last time, though it may
        // be shorter than least: least is their shortest text and a step,
        // more than the whole text of short values.
        if (entry.key == key) {
            found = i;
            break;
        }
        if (entry.capacity < least) continue;
        // A text is at most a few times its shortest form (least), and a
        // block much larger than that would be cut down to it, lost to the
        // text it was kept for.
        if (entry.capacity / kLargestShare > least) continue;
        if (found == kept.count || entry.capacity < kept.entries[found].capacity) found = i;
    }
    if (found == kept.count) return {nullptr, 0};
    const KeptText taken{kept.entries[found].data, kept.entries[found].capacity};
    kept.bytes -= taken.capacity;
    kept.entries[found] = kept.entries[--kept.count];
    return taken;
}

void keepText(char* data, std::size_t capacity, std::uint64_t key) noexcept {
    if (data == nullptr) return;
    if (capacity < kSmallestKept || capacity > kKeptBytes || !startKeeping()) {
        std::free(data);
        return;
    }
    // Every kept byte spares the same fault, so the smallest blocks go
    // first, this one among them.
    while (kept.count != 0 && (kept.count == kKeptBlocks || kept.bytes + capacity > kKeptBytes)) {
        const std::size_t index = smallest();
        if (kept.entries[index].capacity >= capacity) {
            std::free(data);
            return;
        }
        release(index);
    }
    kept.entries[kept.count++] = Entry{data, capacity, key};
    kept.bytes += capacity;
}

std::size_t keptTextBytes() noexcept { return kept.bytes; }

}  // namespace gridquill::arrays
