// SPDX-License-Identifier: BSD-3-Clause
// The memory of deleted texts, kept by the deleting thread for its next
// texts: the next step's text faults no fresh pages in, what is kept stays
// within its bound, a kept block serves texts of other lengths with the
// right bytes, and a thread that ends gives its blocks back.
#include "arrays/text_reuse.h"

#include <gtest/gtest.h>

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "arrays/data_array.h"
#include "gridquill.h"
#include "support/last_error.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GRIDQUILL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define GRIDQUILL_TEST_SANITIZED 1
#endif
#endif

using gridquill::arrays::keepText;
using gridquill::arrays::keptTextBytes;
using gridquill::arrays::takeKeptText;
using gridquill::testing::lastError;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBound = std::size_t{GRIDQUILL_TEXT_REUSE_MIB} * kMiB;

// 4M coordinates of nine characters each with their space: a 36 MiB text,
// above the size from which the C library maps every block afresh and
// unmaps it when it is freed.
std::vector<double> coordinates() {
    std::vector<double> values(std::size_t{4} << 20);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 1000) / 1000;
    return values;
}

std::string textOf(const GqDataArray* array) {
    const auto& text = std::get<gridquill::arrays::TextBuffer>(array->payload);
    return std::string(text.data(), text.size());
}

// -1 where the system does not count them.
long minorFaults() {
#if defined(__unix__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
#else
    return -1;
#endif
}

// VmRSS in bytes; 0 where it cannot be read.
std::uint64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

void runOnThread(const std::function<void()>& body) {
    std::thread thread(body);
    thread.join();
}

TEST(TextReuse, TheNextTextOfTheSameValuesFaultsNoFreshPagesIn) {
    if (minorFaults() < 0) GTEST_SKIP() << "no count of page faults here";
    const std::vector<double> values = coordinates();
    // On a thread of its own, so that nothing kept from other tests serves it.
    runOnThread([&] {
        GqDataArray* first = nullptr;
        const long beforeFirst = minorFaults();
        ASSERT_TRUE(createTextDataArray(values.data(), values.size(), "x", GQ_DATA_TYPE_FLOAT64,
                                        0, 1, &first))
            << lastError();
        const long firstFaults = minorFaults() - beforeFirst;
        const std::string firstText = textOf(first);
        deleteDataArray(first);
        EXPECT_GE(keptTextBytes(), firstText.size());

        GqDataArray* second = nullptr;
        const long beforeSecond = minorFaults();
        ASSERT_TRUE(createTextDataArray(values.data(), values.size(), "x", GQ_DATA_TYPE_FLOAT64,
                                        0, 1, &second))
            << lastError();
        const long secondFaults = minorFaults() - beforeSecond;
        EXPECT_EQ(keptTextBytes(), 0u);
        EXPECT_LE(secondFaults, firstFaults / 10 + 64)
            << "first text: " << firstFaults << " faults for " << firstText.size() / 4096
            << " pages";
        EXPECT_EQ(textOf(second), firstText);
        deleteDataArray(second);
    });
}

// Blocks from malloc that are never touched, so that large ones cost nothing.
TEST(TextReuse, AThreadKeepsAtMostItsBoundAndTakesTheBestBlock) {
    runOnThread([] {
        // A block above the bound is freed at once.
        keepText(static_cast<char*>(std::malloc(kBound + kMiB)), kBound + kMiB, 1);
        EXPECT_EQ(keptTextBytes(), 0u);
        // Blocks beyond the bound push out the smallest kept ones.
        for (std::uint64_t key = 0; key < 10; ++key) {
            const std::size_t size = kBound / 4 + key * kMiB;
            keepText(static_cast<char*>(std::malloc(size)), size, key);
            EXPECT_LE(keptTextBytes(), kBound);
        }
        EXPECT_GE(keptTextBytes(), 3 * (kBound / 4));
        // A smaller block than all of a full set is not kept.
        const std::size_t full = keptTextBytes();
        keepText(static_cast<char*>(std::malloc(kBound / 4)), kBound / 4, 99);
        EXPECT_EQ(keptTextBytes(), full);

        struct Case {
            std::size_t least;
            std::uint64_t key;
            std::size_t capacity;  // of the block expected, 0 for none
        };
        // Kept now: kBound / 4 + 7, 8 and 9 MiB under keys 7, 8 and 9.
        const Case cases[] = {
            {kBound, 42, 0},                       // none is large enough
            {kMiB, 9, kBound / 4 + 9 * kMiB},      // the block of its key
            {kBound, 8, kBound / 4 + 8 * kMiB},    // however small
            {kMiB, 42, 0},                         // others' blocks are far too large
            {kBound / 16 + 2 * kMiB, 42, kBound / 4 + 7 * kMiB},  // else the smallest that fits
        };
        for (const Case& c : cases) {
            const gridquill::arrays::KeptText taken = takeKeptText(c.least, c.key);
            EXPECT_EQ(taken.capacity, c.capacity) << "least " << c.least << ", key " << c.key;
            EXPECT_EQ(taken.data == nullptr, c.capacity == 0);
            std::free(taken.data);
        }
        EXPECT_EQ(keptTextBytes(), 0u);
    });
}

// A block kept from one text holds another of other values and length: the
// new text has its own bytes and length, whether the block is larger than
// it or has to grow.
TEST(TextReuse, AKeptBlockHoldsTextsOfOtherLengthsExactly) {
    runOnThread([] {
        const auto expected = [](const std::vector<std::int64_t>& values) {
            std::string text;
            for (std::int64_t value : values) text += std::to_string(value) + ' ';
            text.pop_back();
            return text;
        };
        const std::vector<std::int64_t> counts = {300000, 100000, 400000};
        for (std::size_t round = 0; round < counts.size(); ++round) {
            std::vector<std::int64_t> values(static_cast<std::size_t>(counts[round]));
            for (std::size_t i = 0; i < values.size(); ++i) {
                const auto value = static_cast<std::int64_t>(i * 7919 + round);
                values[i] = (i % 3 == 0) ? -value : value * 1000003;
            }
            GqDataArray* array = nullptr;
            ASSERT_TRUE(createTextDataArray(values.data(), values.size(), "ids",
                                            GQ_DATA_TYPE_INT64, 0, 1, &array))
                << lastError();
            EXPECT_EQ(textOf(array), expected(values)) << "round " << round;
            deleteDataArray(array);
            EXPECT_GT(keptTextBytes(), 0u);
        }
    });
}

TEST(TextReuse, AThreadThatEndsGivesBackWhatItKept) {
#ifdef GRIDQUILL_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back";
#endif
#ifdef RUNNING_ON_VALGRIND
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind's allocator holds freed memory back";
#endif
    // Without /proc/self/status the threads still end, with nothing measured.
    const bool measured = residentBytes() != 0;
    const std::vector<double> values = coordinates();
    const auto makeText = [&values] {
        GqDataArray* array = nullptr;
        EXPECT_TRUE(createTextDataArray(values.data(), values.size(), "x", GQ_DATA_TYPE_FLOAT64,
                                        0, 1, &array))
            << lastError();
        return array;
    };
    // A text the host deletes from a thread_local of its own, at the thread's
    // end: made before the library's keeping began, it is destroyed after.
    struct Holder {
        GqDataArray* array = nullptr;
        ~Holder() { deleteDataArray(array); }
    };
    const std::function<void()> threads[] = {
        [&] {
            deleteDataArray(makeText());
            EXPECT_GT(keptTextBytes(), 0u);
        },
        [&] {
            static thread_local Holder holder;
            deleteDataArray(makeText());
            holder.array = makeText();
        },
    };
    for (const auto& body : threads) {
        const std::uint64_t before = residentBytes();
        runOnThread(body);
        const std::uint64_t after = residentBytes();
        if (measured) {
            EXPECT_LT(after, before + 8 * kMiB) << "resident before " << before << ", after " << after;
        }
    }
}

}  // namespace
