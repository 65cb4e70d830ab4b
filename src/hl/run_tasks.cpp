// SPDX-License-Identifier: BSD-3-Clause
#include "run_tasks.h"

#include <algorithm>
#include <atomic>

namespace gridquill::hl {
namespace {

constexpr unsigned mostThreads = 4;

struct Shared {
    void (*task)(void*, std::uint64_t);
    void* context;
    std::uint64_t count;
    std::atomic<std::uint64_t> next{0};

    void work() noexcept {
        for (std::uint64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            task(context, i);
        }
    }
};

}  // namespace

void runTasksOn(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count,
                unsigned helpers, const std::function<std::thread(std::function<void()>)>& start) {
    Shared shared{task, context, count};
    helpers = static_cast<unsigned>(std::min<std::uint64_t>(helpers, count == 0 ? 0 : count - 1));
    helpers = std::min(helpers, mostThreads - 1);
    std::thread threads[mostThreads - 1];
    unsigned started = 0;
    for (; started < helpers; ++started) {
        try {
            threads[started] = start([&shared] { shared.work(); });
        } catch (...) {
            break;  // no thread to be had: the ones started and this one do it all
        }
    }
    shared.work();
    for (unsigned i = 0; i < started; ++i) {
        if (threads[i].joinable()) threads[i].join();
    }
}

void runTasks(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count) {
    static const std::function<std::thread(std::function<void()>)> start =
        [](std::function<void()> work) { return std::thread(std::move(work)); };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    runTasksOn(task, context, count, std::min(cores, mostThreads) - 1, start);
}

}  // namespace gridquill::hl
