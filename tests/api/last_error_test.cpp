// SPDX-License-Identifier: BSD-3-Clause
// The last error as a host sees it: held after a failure, cleared by every
// successful call, kept per thread.
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gridquill.h"
#include "support/last_error.h"

using gridquill::testing::lastError;
using gridquill::testing::provokeError;

namespace {

TEST(LastError, EmptyBeforeAnyCall) {
    // A fresh thread has its own, still empty slot.
    std::thread([] {
        EXPECT_FALSE(hasErrorOccurred());
        const char* message = "not touched";
        EXPECT_FALSE(getLastErrorMessage(&message));
        EXPECT_EQ(message, nullptr);
    }).join();
}

TEST(LastError, HeldAfterFailureAndStableUntilNextCall) {
    EXPECT_FALSE(setPieceNrCells(nullptr, 3));
    EXPECT_TRUE(hasErrorOccurred());
    const char* first = nullptr;
    const char* second = nullptr;
    EXPECT_TRUE(getLastErrorMessage(&first));
    EXPECT_TRUE(getLastErrorMessage(&second));
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "setPieceNrCells: piece pointer is null");
    EXPECT_TRUE(hasErrorOccurred());
}

TEST(LastError, SecondFailureReplacesFirst) {
    EXPECT_FALSE(setPieceNrCells(nullptr, 3));
    EXPECT_FALSE(setPieceNrPoints(nullptr, 1));
    EXPECT_EQ(lastError(), "setPieceNrPoints: piece pointer is null");
}

TEST(LastError, NullMessagePointerWritesNothingAndReportsState) {
    EXPECT_FALSE(getLastErrorMessage(nullptr));
    provokeError();
    EXPECT_TRUE(getLastErrorMessage(nullptr));
    EXPECT_EQ(lastError(), "setPieceNrPoints: piece pointer is null");
}

// Every guarded export clears the slot when it succeeds, also when its work
// is trivial.
TEST(LastError, EverySuccessClears) {
    const double values[] = {1.0, 2.0};
    GqDataArray* array = nullptr;
    GqPiece* piece = nullptr;
    GqPvdItem* item = nullptr;
    struct Case {
        const char* call;
        std::function<bool()> run;
    };
    const std::vector<Case> cases = {
        {"createPiece", [&] { return createPiece(&piece); }},
        {"setPieceNrPoints", [&] { return setPieceNrPoints(piece, 2); }},
        {"setPieceNrCells", [&] { return setPieceNrCells(piece, 1); }},
        {"createTextDataArray",
         [&] { return createTextDataArray(values, 2, "a", GQ_DATA_TYPE_FLOAT64, 0, 1, &array); }},
        {"setPiecePointDataArray", [&] { return setPiecePointDataArray(piece, array); }},
        {"setPieceCellsConnectivityDataArray",
         [&] { return setPieceCellsConnectivityDataArray(piece, array); }},
        {"setPieceCellsOffsetDataArray", [&] { return setPieceCellsOffsetDataArray(piece, array); }},
        {"setPieceCellsTypesDataArray", [&] { return setPieceCellsTypesDataArray(piece, array); }},
        {"addPiecePointResultDataArray", [&] { return addPiecePointResultDataArray(piece, array); }},
        {"addPieceCellResultDataArray", [&] { return addPieceCellResultDataArray(piece, array); }},
        {"deletePiece", [&] { return deletePiece(piece); }},
        {"deletePiece(NULL)", [&] { return deletePiece(nullptr); }},
        {"deleteDataArray", [&] { return deleteDataArray(array); }},
        {"deleteDataArray(NULL)", [&] { return deleteDataArray(nullptr); }},
        {"createAppendedDataArray",
         [&] { return createAppendedDataArray(values, 2, "b", GQ_DATA_TYPE_FLOAT64, 0, 1, &array); }},
        {"deleteDataArray(appended)", [&] { return deleteDataArray(array); }},
        {"createPvdItem", [&] { return createPvdItem(0.5f, 0, "a.vtu", &item); }},
        {"deletePvdItem", [&] { return deletePvdItem(item); }},
        {"deletePvdItem(NULL)", [&] { return deletePvdItem(nullptr); }},
    };
    for (const Case& c : cases) {
        provokeError();
        ASSERT_TRUE(hasErrorOccurred());
        EXPECT_TRUE(c.run()) << c.call << ": " << lastError();
        EXPECT_FALSE(hasErrorOccurred()) << c.call;
        EXPECT_EQ(lastError(), "<none>") << c.call;
    }
}

// Each thread sees exactly its own failures: a failure or a success on one
// thread neither replaces nor frees what another thread holds.
TEST(LastError, KeptPerThread) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &problems] {
            for (int round = 0; round < kRounds; ++round) {
                const bool points = (t + round) % 2 == 0;
                const bool ok = points ? setPieceNrPoints(nullptr, 1) : setPieceNrCells(nullptr, 1);
                const char* expected = points ? "setPieceNrPoints: piece pointer is null"
                                              : "setPieceNrCells: piece pointer is null";
                const char* message = nullptr;
                if (ok || !getLastErrorMessage(&message) || std::string(message) != expected) {
                    problems[t] = "round " + std::to_string(round) + ": " + lastError();
                    return;
                }
                if (!deletePiece(nullptr) || hasErrorOccurred()) {
                    problems[t] = "success did not clear in round " + std::to_string(round);
                    return;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;
}

// Threads that end while they hold a message, or after one was cleared:
// each slot's message is freed once, by the thread's end, and nothing else
// of the heap is touched. (Where thread_local is emulated, as by mingw-w64,
// a destructor of a thread's variable may run after its storage was given
// back.) The heaps are checked where the system can; elsewhere the
// sanitizer and valgrind builds see any double or stray free.
TEST(LastError, ThreadsThatEndHoldingAMessageLeaveTheHeapWhole) {
    for (int round = 0; round < 4; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t) {
            // Ends come while the other threads go on allocating.
            threads.emplace_back([t] {
                for (int call = 0; call < 50 * (t + 1); ++call) {
                    EXPECT_FALSE(setPieceNrPoints(nullptr, 1));
                    if ((t + call) % 2 == 0) {
                        EXPECT_TRUE(deletePiece(nullptr));
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
#if defined(_WIN32)
    HANDLE heaps[256];
    const DWORD count = ::GetProcessHeaps(256, heaps);
    ASSERT_GT(count, 0u);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        EXPECT_TRUE(::HeapValidate(heaps[i], 0, nullptr)) << "heap " << i;
    }
#endif
}

}  // namespace
