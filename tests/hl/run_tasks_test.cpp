// SPDX-License-Identifier: BSD-3-Clause
// The tasks of the large checks: every task runs exactly once, whether all
// threads start, some, or none (the fallback onto the calling thread), and
// a crew starts its threads once for all the passes it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "run_tasks.h"

namespace {

struct Counts {
    std::vector<std::atomic<int>> runs;
    explicit Counts(std::size_t n) : runs(n) {}
    static void task(void* context, std::uint64_t i) {
        static_cast<Counts*>(context)->runs[i].fetch_add(1);
    }
    bool eachOnce() const {
        for (const auto& r : runs) {
            if (r.load() != 1) return false;
        }
        return true;
    }
};

TEST(RunTasks, EveryTaskRunsOnceHoweverManyThreadsStart) {
    struct Case {
        const char* what;
        unsigned helpers;
        int startable;  // threads start() makes before it throws
        std::uint64_t count;
    };
    const Case cases[] = {
        {"all three helpers start", 3, 3, 64},
        {"the second start fails", 3, 1, 64},
        {"no thread can be started", 3, 0, 64},
        {"more helpers asked than tasks", 3, 3, 2},
        {"one task", 3, 3, 1},
        {"no task", 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Counts counts(static_cast<std::size_t>(c.count));
        int made = 0;
        gridquill::hl::runTasksOn(Counts::task, &counts, c.count, c.helpers,
                                  [&](std::function<void()> work) {
                                      if (made == c.startable) {
                                          throw std::system_error(
                                              std::make_error_code(std::errc::resource_unavailable_try_again));
                                      }
                                      ++made;
                                      return std::thread(std::move(work));
                                  });
        EXPECT_TRUE(counts.eachOnce());
        EXPECT_LE(static_cast<std::uint64_t>(made), c.count == 0 ? 0 : c.count - 1);
    }
    Counts counts(64);
    gridquill::hl::runTasks(Counts::task, &counts, 64);
    EXPECT_TRUE(counts.eachOnce());
}

// A thread maker that counts, and throws once `startable` threads are made.
struct Maker {
    int startable;
    std::atomic<int> made{0};
    gridquill::hl::StartThread start() {
        return [this](std::function<void()> work) {
            if (made.load() == startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            made.fetch_add(1);
            return std::thread(std::move(work));
        };
    }
};

TEST(TaskCrew, StartsItsThreadsOnceAndRunsEveryTaskOfEveryPassOnce) {
    struct Case {
        const char* what;
        int startable;
        int made;  // threads the crew ends up with
    };
    const Case cases[] = {
        {"all three helpers start", 3, 3},
        {"the second start fails", 1, 1},
        {"no thread can be started", 0, 0},
    };
    // Passes of one task or none start nothing; the rest share the threads.
    const std::uint64_t passes[] = {0, 1, 64, 2, 64, 1000, 64};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Maker maker{c.startable};
        {
            gridquill::hl::TaskCrew crew(3, maker.start());
            for (std::uint64_t count : passes) {
                Counts counts(static_cast<std::size_t>(count));
                crew.run(Counts::task, &counts, count);
                EXPECT_TRUE(counts.eachOnce()) << count << " tasks";
            }
        }
        EXPECT_EQ(maker.made.load(), c.made);
    }
}

TEST(TaskCrew, RunTasksTakesTheCrewInUseOnItsThreadOnly) {
    Maker maker{3};
    gridquill::hl::TaskCrew crew(3, maker.start());
    {
        gridquill::hl::TaskCrew::InUse inUse(crew);
        for (int pass = 0; pass < 5; ++pass) {
            Counts counts(64);
            gridquill::hl::runTasks(Counts::task, &counts, 64);
            EXPECT_TRUE(counts.eachOnce());
        }
        // Another thread has no crew in use: its passes make their own.
        std::thread([] {
            Counts counts(64);
            gridquill::hl::runTasks(Counts::task, &counts, 64);
            EXPECT_TRUE(counts.eachOnce());
        }).join();
    }
    EXPECT_EQ(maker.made.load(), 3);
    // The crew is no longer in use: the maker is not asked again.
    Counts counts(64);
    gridquill::hl::runTasks(Counts::task, &counts, 64);
    EXPECT_TRUE(counts.eachOnce());
    EXPECT_EQ(maker.made.load(), 3);
}

}  // namespace
