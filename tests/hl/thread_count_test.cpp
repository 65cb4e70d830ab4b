// SPDX-License-Identifier: BSD-3-Clause
// How many threads a check may use: the host's word before the
// environment's, before a companion's thread default, before the
// processors the process may run on; a process bound to one core starts
// no thread; and the helpers take no processor between passes.
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#if defined(__linux__)
#include <sched.h>
#endif
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "processors.h"
#include "run_tasks.h"
#include "thread_count.h"

namespace {

using namespace gridquill::hl;

TEST(ThreadCount, ProcessorsFallBackToTheMachineThenToOne) {
    struct Case {
        const char* what;
        unsigned (*affinity)() noexcept;
        unsigned (*machine)() noexcept;
        unsigned want;
    };
    const Case cases[] = {
        {"the affinity mask", [] () noexcept { return 2u; }, [] () noexcept { return 16u; }, 2},
        {"bound to one core", [] () noexcept { return 1u; }, [] () noexcept { return 16u; }, 1},
        {"no mask: the machine", [] () noexcept { return 0u; }, [] () noexcept { return 16u; }, 16},
        {"neither known", [] () noexcept { return 0u; }, [] () noexcept { return 0u; }, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(countProcessors(c.affinity, c.machine), c.want) << c.what;
}

TEST(ThreadCount, CountsAreDecimalAndBounded) {
    struct Case {
        const char* text;
        unsigned want;
    };
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"1", 1},   {"4", 4},    {"064", 64},
                          {"65", 64},   {"99999999999999999999", 64}, {"-2", 0}, {" 2", 0},
                          {"2 ", 0},    {"two", 0}, {"0", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(parseThreadCount(c.text), c.want) << (c.text != nullptr ? c.text : "(null)");
    }
}

#if defined(__linux__)
// The mask is the calling thread's: one bound to one core reads 1.
TEST(ThreadCount, TheAffinityMaskIsRead) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(affinityProcessors(), static_cast<unsigned>(CPU_COUNT(&saved)));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(affinityProcessors(), 1u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}
#endif

// Without a word of the host's (no GRIDQUILL_THREADS in this test's
// environment), in the order of the header.
TEST(ThreadCount, TheHostsWordComesFirst) {
    if (std::getenv("GRIDQUILL_THREADS") != nullptr) GTEST_SKIP() << "GRIDQUILL_THREADS is set";
    const unsigned byDefault = std::min(allowedProcessors(), kMostDefaultThreads);
    EXPECT_EQ(checkThreads(), byDefault);
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, 1, nullptr));
    EXPECT_EQ(checkThreads(), 1u) << "a companion's default for its thread";
    std::thread([&] { EXPECT_EQ(checkThreads(), byDefault) << "another thread"; }).join();
    std::uint32_t before = 99;
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_PROCESS, 3, &before));
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(checkThreads(), 3u) << "the host's word over the thread's default";
    std::thread([] { EXPECT_EQ(checkThreads(), 3u) << "on every thread"; }).join();
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_PROCESS, 1000, &before));
    EXPECT_EQ(before, 3u);
    EXPECT_EQ(checkThreads(), kMostThreads);
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_PROCESS, 0, &before));
    EXPECT_EQ(before, kMostThreads);
    EXPECT_EQ(checkThreads(), 1u) << "cleared: the thread's default again";
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, 0, &before));
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(checkThreads(), byDefault);
    EXPECT_FALSE(gqhlSetThreads(7, 2, &before));
    const char* message = nullptr;
    ASSERT_TRUE(gqhlGetLastErrorMessage(&message));
    EXPECT_STREQ(message, "gqhlSetThreads: unknown scope 7");
}

// Run by ctest with GRIDQUILL_THREADS=2 (and skipped otherwise): the
// environment stands for the host's word, below the setter's.
TEST(ThreadCount, TheEnvironmentSpeaksForTheHost) {
    const char* asked = std::getenv("GRIDQUILL_THREADS");
    if (asked == nullptr || std::string(asked) != "2") GTEST_SKIP() << "run with GRIDQUILL_THREADS=2";
    EXPECT_EQ(checkThreads(), 2u);
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, 1, nullptr));
    EXPECT_EQ(checkThreads(), 2u) << "over a companion's default";
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_PROCESS, 3, nullptr));
    EXPECT_EQ(checkThreads(), 3u) << "below the setter";
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_PROCESS, 0, nullptr));
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_THREAD_DEFAULT, 0, nullptr));
}

// The threads that ran a pass of 64 tasks.
std::set<std::thread::id> threadsOfAPass() {
    struct Seen {
        std::mutex mutex;
        std::set<std::thread::id> ids;
        static void task(void* context, std::uint64_t) {
            auto* seen = static_cast<Seen*>(context);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->ids.insert(std::this_thread::get_id());
        }
    } seen;
    runTasks(Seen::task, &seen, 64);
    return seen.ids;
}

// Run by ctest under `taskset -c 0` (and skipped otherwise): a process
// bound to one core, as an MPI rank is, runs every task on the caller.
TEST(ThreadCount, AProcessBoundToOneCoreStartsNoThread) {
    if (std::getenv("GRIDQUILL_THREADS") != nullptr) GTEST_SKIP() << "GRIDQUILL_THREADS is set";
    if (affinityProcessors() != 1) GTEST_SKIP() << "run bound to one core";
    EXPECT_EQ(checkThreads(), 1u);
    const auto ids = threadsOfAPass();
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 1u);
    // The host may still ask for more.
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_PROCESS, 3, nullptr));
    EXPECT_EQ(threadsOfAPass().size(), 3u);
    ASSERT_TRUE(gqhlSetThreads(GQHL_THREADS_PROCESS, 0, nullptr));
}

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Between two passes the helpers of a crew use no processor: the process
// spends (next to) nothing while its only running thread sleeps.
TEST(TaskCrew, HelpersTakeNoProcessorBetweenPasses) {
    // valgrind runs a process's threads in turns on its own scheduler, which
    // spends processor time of its own when threads wake and block.
    if (const char* preload = std::getenv("LD_PRELOAD"); preload && std::strstr(preload, "vgpreload")) {
        GTEST_SKIP() << "under valgrind the process's processor time is valgrind's";
    }
    struct Nothing {
        static void task(void*, std::uint64_t) {}
    };
    TaskCrew crew(3, [](std::function<void()> work) { return std::thread(std::move(work)); });
    for (int pass = 0; pass < 3; ++pass) {
        crew.run(Nothing::task, nullptr, 64);
        const double before = processSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double spent = processSeconds() - before;
        EXPECT_LT(spent, 0.0005) << "pass " << pass << ": " << spent * 1e3 << " ms of processor time asleep";
    }
}

}  // namespace
