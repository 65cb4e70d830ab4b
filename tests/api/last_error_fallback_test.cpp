// SPDX-License-Identifier: BSD-3-Clause
// Recording an error must not fail for want of memory: the slot then holds
// a fixed text, and the call still reports its failure.
#include <gtest/gtest.h>

#include <new>

#include "gridquill.h"
#include "support/last_error.h"

using gridquill::testing::lastError;

namespace {
bool refuseNothrowArrays = false;
}  // namespace

// The message copy is the library's only nothrow array allocation.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (refuseNothrowArrays) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

TEST(LastErrorFallback, SlotHoldsAFixedTextWhenTheCopyFails) {
    refuseNothrowArrays = true;
    const bool ok = setPieceNrPoints(nullptr, 1);
    const bool held = hasErrorOccurred();
    const std::string message = lastError();
    refuseNothrowArrays = false;

    EXPECT_FALSE(ok);
    EXPECT_TRUE(held);
    EXPECT_EQ(message, "Out of memory while recording the error message");

    EXPECT_TRUE(deletePiece(nullptr));
    EXPECT_EQ(lastError(), "<none>");
    EXPECT_FALSE(setPieceNrPoints(nullptr, 1));
    EXPECT_EQ(lastError(), "setPieceNrPoints: piece pointer is null");
}

}  // namespace
