// SPDX-License-Identifier: BSD-3-Clause
#include "xml/xml_arena.h"

#include <cstring>
#include <limits>
#include <new>

namespace gridquill::xml {

namespace {

static_assert(sizeof(std::size_t) == sizeof(std::uint64_t),
              "block sizes are computed in std::size_t from 64-bit request sizes");

constexpr std::uintptr_t kAlignment = 8;
constexpr std::size_t kLinkSize = sizeof(unsigned char*);
static_assert(kLinkSize <= kAlignment, "the chain link must fit in one aligned slot");

// Bytes from p up to the next multiple of 8. Computed on the integer value so
// that no pointer past the end of a block is ever formed.
std::size_t paddingOf(const unsigned char* p) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return static_cast<std::size_t>((kAlignment - address % kAlignment) % kAlignment);
}

}  // namespace

XmlArena::XmlArena() noexcept
    : blockStart_(inlineBlock_), next_(inlineBlock_), blockEnd_(inlineBlock_ + kInlineBlockSize) {}

XmlArena::~XmlArena() { release(); }

void* XmlArena::allocate(std::uint64_t size) {
    const std::size_t room = static_cast<std::size_t>(blockEnd_ - next_);
    const std::size_t padding = paddingOf(next_);
    if (padding <= room && size <= room - padding) {
        unsigned char* result = next_ + padding;
        next_ = result + size;
        return result;
    }

    // A request never straddles blocks, so a large one gets a block sized for
    // it alone; the slack covers a heap start that is not a multiple of 8.
    if (size > std::numeric_limits<std::size_t>::max() - kHeapBlockOverhead) throw std::bad_alloc();
    const std::size_t blockSize =
        (size > kMinHeapBlockSize ? static_cast<std::size_t>(size) : kMinHeapBlockSize) +
        kHeapBlockOverhead;
    auto* raw = static_cast<unsigned char*>(::operator new(blockSize));
    unsigned char* link = raw + paddingOf(raw);
    std::memcpy(link, &blockStart_, kLinkSize);
    blockStart_ = raw;
    blockEnd_ = raw + blockSize;
    unsigned char* result = link + kAlignment;
    next_ = result + size;
    return result;
}

char* XmlArena::copyText(const char* source, std::uint64_t size) {
    if (size == 0) {
        if (source == nullptr) {
            // Nothing to measure: the copy of no text is an empty one.
            char* copy = static_cast<char*>(allocate(1));
            copy[0] = '\0';
            return copy;
        }
        size = std::strlen(source) + 1;
    }
    char* copy = static_cast<char*>(allocate(size));
    if (source != nullptr) std::memcpy(copy, source, size);
    return copy;
}

void XmlArena::release() noexcept {
    while (blockStart_ != inlineBlock_) {
        unsigned char* previous;
        std::memcpy(&previous, blockStart_ + paddingOf(blockStart_), kLinkSize);
        ::operator delete(blockStart_);
        blockStart_ = previous;
    }
    next_ = inlineBlock_;
    blockEnd_ = inlineBlock_ + kInlineBlockSize;
}

}  // namespace gridquill::xml
