// SPDX-License-Identifier: BSD-3-Clause
// The tasks of the large checks: every task runs exactly once, whether all
// threads start, some, or none (the fallback onto the calling thread).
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

}  // namespace
