// SPDX-License-Identifier: BSD-3-Clause
// Pointer-bump storage for one XML document: a first block inside the
// arena object itself, then heap blocks chained back to it, all given back
// at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gridquill::xml {

class XmlArena {
public:
    static constexpr std::size_t kInlineBlockSize = 65536;
    static constexpr std::size_t kMinHeapBlockSize = 65536;
    // The 8-byte link to the previous block plus twice 7 bytes of alignment slack.
    static constexpr std::size_t kHeapBlockOverhead = 22;

    XmlArena() noexcept;
    ~XmlArena();
    XmlArena(const XmlArena&) = delete;
    XmlArena& operator=(const XmlArena&) = delete;

    // size bytes at an address that is a multiple of 8, not initialised.
    // Throws std::bad_alloc when the heap is exhausted.
    void* allocate(std::uint64_t size);
    // size > 0: a copy of exactly size bytes (none added); size == 0: source
    // is NUL-terminated and is copied with its NUL. A null source with a
    // size > 0 only reserves the storage.
    char* copyText(const char* source, std::uint64_t size);
    // Gives back every heap block, newest first, and starts over on the
    // inline block.
    void release() noexcept;

    // For inspection by tests.
    const unsigned char* blockStart() const noexcept { return blockStart_; }
    const unsigned char* next() const noexcept { return next_; }
    const unsigned char* blockEnd() const noexcept { return blockEnd_; }
    const unsigned char* inlineBlock() const noexcept { return inlineBlock_; }

private:
    unsigned char* blockStart_;
    unsigned char* next_;
    unsigned char* blockEnd_;
    alignas(8) unsigned char inlineBlock_[kInlineBlockSize];
};

}  // namespace gridquill::xml
