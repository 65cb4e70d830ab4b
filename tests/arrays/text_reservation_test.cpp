// SPDX-License-Identifier: BSD-3-Clause
// A text array is created in an address space that holds the process as it
// is, the text and one step of growth more: what a system with strict
// overcommit grants to an array whose text fits in memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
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

using gridquill::testing::lastError;

namespace {

// The bound that a text buffer may exceed its text by while it grows.
constexpr std::uint64_t kGrowthBound = std::uint64_t{1} << 20;

// VmSize, the address space in use, in bytes; 0 where it cannot be read.
std::uint64_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Lowers the soft limit of the address space for its lifetime.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t bytes) {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(bytes);
        set_ = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
    bool set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
};

void skipWhereTheAddressSpaceIsNotOurs() {
#ifdef GRIDQUILL_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime reserves address space of its own";
#endif
#ifdef RUNNING_ON_VALGRIND
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind's allocator copies on every realloc";
#endif
    if (addressSpaceInUse() == 0) GTEST_SKIP() << "no /proc/self/status to read VmSize from";
}

// 12M Float32 values with eight-character texts ("0.125000"): 108 MB of
// text, where room for the widest text of each value would take 276 MB.
std::vector<float> eighths() {
    std::vector<float> values(12u << 20);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 8) / 8;
    return values;
}

TEST(TextReservation, ATextThatFitsIsCreatedInAnAddressSpaceJustLargeEnough) {
    skipWhereTheAddressSpaceIsNotOurs();
    if (::testing::Test::IsSkipped()) return;
    const std::vector<float> values = eighths();
    const std::uint64_t textSize = values.size() * 9 - 1;
    GqDataArray* array = nullptr;
    {
        AddressSpaceLimit limit(addressSpaceInUse() + textSize + kGrowthBound);
        ASSERT_TRUE(limit.set());
        ASSERT_TRUE(createTextDataArray(values.data(), values.size(), "x", GQ_DATA_TYPE_FLOAT32,
                                        0, 1, &array))
            << lastError();
    }
    const auto& text = std::get<gridquill::arrays::TextBuffer>(array->payload);
    ASSERT_EQ(text.size(), textSize);
    EXPECT_EQ(std::string(text.data(), 36), "0.000000 0.125000 0.250000 0.375000 ");
    EXPECT_EQ(std::string(text.data() + textSize - 8, 8), "0.875000");
    deleteDataArray(array);
}

// The limit is real: with half the text's size the same call fails as out
// of memory, through the last error, instead of crashing. On a thread of
// its own, which keeps no memory from the texts of the test before.
TEST(TextReservation, ATextThatDoesNotFitFailsAsOutOfMemory) {
    skipWhereTheAddressSpaceIsNotOurs();
    if (::testing::Test::IsSkipped()) return;
    const std::vector<float> values = eighths();
    GqDataArray* array = nullptr;
    bool created = false;
    bool limited = false;
    std::string message;
    std::thread([&] {
        AddressSpaceLimit limit(addressSpaceInUse() + values.size() * 9 / 2);
        limited = limit.set();
        if (!limited) return;
        created = createTextDataArray(values.data(), values.size(), "x", GQ_DATA_TYPE_FLOAT32, 0,
                                      1, &array);
        message = lastError();
    }).join();
    ASSERT_TRUE(limited);
    EXPECT_FALSE(created);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(message, "std::bad_alloc");
}

}  // namespace
