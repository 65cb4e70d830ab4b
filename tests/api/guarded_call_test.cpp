// SPDX-License-Identifier: BSD-3-Clause
// What guardedCall makes of each kind of failure.
#include "api/guarded_call.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "common/error.h"
#include "support/last_error.h"

using gridquill::api::guardedCall;
using gridquill::testing::lastError;

namespace {

// Throws different kinds of failure through guardedCall and checks that it returns false and
// leaves the expected text as the last error, then that a success returns true and clears that
// text. NoText supplies an exception whose message is empty, for which a fixed text is expected
// instead. The failures sit in a table that one loop runs through, so a mismatch is labelled with
// its case.
struct NoText : std::exception {
    const char* what() const noexcept override { return ""; }
};

TEST(GuardedCall, TurnsEachFailureIntoItsMessage) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing.
        void (*raise)();
        std::string expected;
    };
    const Case cases[] = {
        {"library error", [] { throw gridquill::Error("AddPiece: no points data array in piece"); },
         "AddPiece: no points data array in piece"},
        {"long message kept whole", [] { throw gridquill::Error(std::string(5000, 'x')); },
         std::string(5000, 'x')},
        {"runtime out of memory", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
        {"runtime length error", [] { throw std::length_error("vector::_M_realloc_insert"); },
         "vector::_M_realloc_insert"},
        {"message-carrying error without text", [] { throw NoText(); }, "Unknown exception"},
        {"not an error at all", [] { throw 42; }, "Unexpected error occured"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(guardedCall(c.raise)) << c.what;
        EXPECT_EQ(lastError(), c.expected) << c.what;
    }
}

TEST(GuardedCall, SuccessReturnsTrueAndClears) {
    // Leaves an error behind first; without it the last check could not tell clearing from a slot
    // that was empty all along.
    EXPECT_FALSE(guardedCall([] { throw 1; }));
    bool ran = false;
    EXPECT_TRUE(guardedCall([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(lastError(), "<none>");
}

}  // namespace
