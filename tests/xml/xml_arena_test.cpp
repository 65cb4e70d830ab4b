// SPDX-License-Identifier: BSD-3-Clause
// The arena's block arithmetic, watched through a replaced global operator
// new that counts the heap blocks and can hand out starts that are not a
// multiple of 8.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "xml/xml_arena.h"
#include "xml/xml_tree.h"

namespace {

struct HeapLog {
    bool recording = false;
    // Bytes by which operator new moves its result off the next multiple
    // of 16, 0 to 7.
    unsigned misalignment = 0;
    std::size_t news = 0;
    std::size_t deletes = 0;
    std::size_t lastSize = 0;
    void* freed[16] = {};
};
HeapLog heap;

// Each allocation keeps 16 bytes in front of it; the byte just before the
// result tells operator delete how far the result was moved.
void* countedNew(std::size_t size) {
    auto* base = static_cast<unsigned char*>(std::malloc(size + 16));
    if (base == nullptr) throw std::bad_alloc();
    const unsigned shift = heap.recording ? heap.misalignment : 0;
    unsigned char* result = base + 16 - shift;
    result[-1] = static_cast<unsigned char>(shift);
    if (heap.recording) {
        ++heap.news;
        heap.lastSize = size;
    }
    return result;
}

void countedDelete(void* pointer) noexcept {
    if (pointer == nullptr) return;
    auto* result = static_cast<unsigned char*>(pointer);
    if (heap.recording) {
        if (heap.deletes < 16) heap.freed[heap.deletes] = pointer;
        ++heap.deletes;
    }
    std::free(result - 16 + result[-1]);
}

}  // namespace

void* operator new(std::size_t size) { return countedNew(size); }
void* operator new[](std::size_t size) { return countedNew(size); }
void operator delete(void* pointer) noexcept { countedDelete(pointer); }
void operator delete[](void* pointer) noexcept { countedDelete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { countedDelete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { countedDelete(pointer); }

namespace {

namespace gx = gridquill::xml;

class XmlArena : public ::testing::Test {
protected:
    void SetUp() override { heap = HeapLog{}; heap.recording = true; }
    void TearDown() override { heap.recording = false; }

    std::size_t blockSize() const {
        return static_cast<std::size_t>(arena.blockEnd() - arena.blockStart());
    }
    static bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 8 == 0; }

    gx::XmlArena arena;
};

TEST_F(XmlArena, RequestEndingAtBlockEndFitsAndOneMoreByteStartsABlock) {
    // Starting on an odd offset makes the first fitting request depend on
    // the alignment step as well.
    arena.allocate(3);
    const unsigned char* end = arena.blockEnd();
    const std::uint64_t rest = static_cast<std::uint64_t>(end - arena.inlineBlock()) - 8;

    void* last = arena.allocate(rest);
    EXPECT_EQ(last, arena.inlineBlock() + 8);
    EXPECT_EQ(arena.next(), end);
    EXPECT_EQ(arena.blockStart(), arena.inlineBlock());
    EXPECT_EQ(heap.news, 0u);

    arena.release();
    arena.allocate(3);
    arena.allocate(rest + 1);
    EXPECT_NE(arena.blockStart(), arena.inlineBlock());
    EXPECT_EQ(heap.news, 1u);
    EXPECT_EQ(heap.lastSize, 65536u + 22u);
}

TEST_F(XmlArena, LargeRequestGetsItsOwnBlockAndTheRestOfItIsFourteenBytes) {
    arena.allocate(100);
    void* large = arena.allocate(100000);
    EXPECT_EQ(heap.lastSize, 100022u);
    EXPECT_EQ(blockSize(), 100022u);
    EXPECT_EQ(large, arena.blockStart() + 8);

    const unsigned char* largeBlock = arena.blockStart();
    void* tail = arena.allocate(14);
    EXPECT_EQ(tail, arena.blockStart() + 100008);
    EXPECT_EQ(arena.next(), arena.blockEnd());
    EXPECT_EQ(arena.blockStart(), largeBlock);

    arena.allocate(15);
    EXPECT_NE(arena.blockStart(), largeBlock);
    EXPECT_EQ(heap.lastSize, 65558u);
    EXPECT_EQ(blockSize(), 65558u);
    EXPECT_EQ(heap.news, 2u);
}

TEST_F(XmlArena, ReleaseFreesNewestFirstAndReturnsToTheInlineBlock) {
    std::vector<const unsigned char*> blocks;
    blocks.reserve(3);  // outside the counted heap traffic below
    heap.news = 0;
    for (int i = 0; i < 3; ++i) {
        arena.allocate(70000);
        blocks.push_back(arena.blockStart());
    }
    ASSERT_EQ(heap.news, 3u);

    heap.deletes = 0;
    arena.release();
    ASSERT_EQ(heap.deletes, 3u);
    EXPECT_EQ(heap.freed[0], blocks[2]);
    EXPECT_EQ(heap.freed[1], blocks[1]);
    EXPECT_EQ(heap.freed[2], blocks[0]);
    EXPECT_EQ(arena.blockStart(), arena.inlineBlock());
    EXPECT_EQ(arena.next(), arena.inlineBlock());
    EXPECT_EQ(arena.blockEnd(), arena.inlineBlock() + gx::XmlArena::kInlineBlockSize);

    // The inline block serves again after the release.
    EXPECT_EQ(arena.allocate(16), arena.inlineBlock());
    EXPECT_EQ(heap.news, 3u);
}

TEST_F(XmlArena, EveryAddressIsAMultipleOfEightWhateverTheHeapHandsOut) {
    for (unsigned shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        gx::XmlArena local;
        const unsigned char* block = nullptr;
        const unsigned char* previousEnd = nullptr;
        for (std::uint64_t size : {1u, 3u, 8u, 5u, 7u, 65536u, 2u, 65537u, 9u, 100000u, 4u}) {
            // Only the arena's own blocks are moved; gtest's objects need
            // their proper alignment.
            heap.misalignment = shift;
            auto* p = static_cast<unsigned char*>(local.allocate(size));
            heap.misalignment = 0;
            EXPECT_TRUE(aligned(p)) << "size " << size;
            EXPECT_GE(p, local.blockStart());
            EXPECT_LE(p + size, local.blockEnd());
            if (local.blockStart() == block) {
                EXPECT_GE(p, previousEnd) << "size " << size;
            }
            std::memset(p, 0xAB, size);  // the sanitizers see any overrun
            block = local.blockStart();
            previousEnd = p + size;
        }
    }
}

TEST_F(XmlArena, CopyTextCopiesExactlyOrWithTheNul) {
    const char bytes[] = {'a', '\0', 'b', 'c'};
    char* exact = arena.copyText(bytes, 3);
    EXPECT_EQ(std::memcmp(exact, bytes, 3), 0);
    EXPECT_NE(exact, bytes);
    // size 0 copies the measured text and its NUL, so the next allocation
    // cannot start before strlen + 1 bytes.
    char* measured = arena.copyText("abcdefgh", 0);
    EXPECT_STREQ(measured, "abcdefgh");
    EXPECT_GE(arena.next(), reinterpret_cast<unsigned char*>(measured) + 9);
    char* reserved = arena.copyText(nullptr, 40);
    EXPECT_GE(arena.next(), reinterpret_cast<unsigned char*>(reserved) + 40);
}

TEST_F(XmlArena, ATreeThatFitsInlineTouchesNoHeap) {
    using namespace gx;
    {
        XmlDocument document;
        XmlNode* root = addElement(document, &document, "VTKFile");
        for (int i = 0; i < 100; ++i) {
            XmlNode* element = addElement(document, root, "DataArray");
            const char* value = document.arena.copyText("value", 0);
            addAttribute(element, newAttribute(document.arena, "Name", value, 0, 0));
            addDataNode(element, "1 2 3 4 5 6", 11);
        }
        EXPECT_EQ(document.arena.blockStart(), document.arena.inlineBlock());
    }
    EXPECT_EQ(heap.news, 0u);
    EXPECT_EQ(heap.deletes, 0u);
}

}  // namespace
