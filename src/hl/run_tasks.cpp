// SPDX-License-Identifier: BSD-3-Clause
#include "run_tasks.h"

#include <algorithm>
#include <atomic>

namespace gridquill::hl {
namespace {

constexpr unsigned mostThreads = 4;

thread_local TaskCrew* crewInUse = nullptr;

unsigned defaultHelpers() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores, mostThreads) - 1;
}

const StartThread& startStdThread() {
    static const StartThread start = [](std::function<void()> work) { return std::thread(std::move(work)); };
    return start;
}

}  // namespace

struct TaskCrew::Job {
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

void runTasksOn(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count,
                unsigned helpers, const StartThread& start) {
    TaskCrew crew(static_cast<unsigned>(std::min<std::uint64_t>(helpers, count == 0 ? 0 : count - 1)),
                  start);
    crew.run(task, context, count);
}

void runTasks(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count) {
    if (crewInUse) {
        crewInUse->run(task, context, count);
        return;
    }
    runTasksOn(task, context, count, defaultHelpers(), startStdThread());
}

TaskCrew::TaskCrew(unsigned helpers, StartThread start)
    : helpers_(std::min(helpers, mostThreads - 1)), start_(std::move(start)) {}

TaskCrew::TaskCrew() : TaskCrew(defaultHelpers(), startStdThread()) {}

TaskCrew::~TaskCrew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
}

void TaskCrew::startHelpers() noexcept {
    started_ = true;
    try {
        threads_.reserve(helpers_);
        while (threads_.size() < helpers_) threads_.push_back(start_([this] { serve(); }));
    } catch (...) {
        // No more threads to be had: the ones started and the caller do it all.
    }
}

void TaskCrew::serve() noexcept {
    // About a millisecond of yields: the passes of one check come closer
    // together than that.
    constexpr int awakeYields = 2000;
    std::uint64_t seen = 0;
    for (;;) {
        for (int i = 0; i < awakeYields && round_.load() == seen && !stopping_.load(); ++i) {
            std::this_thread::yield();
        }
        if (round_.load() == seen && !stopping_.load()) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_.load() || round_.load() != seen; });
        }
        if (stopping_.load()) return;
        seen = round_.load();
        job_->work();
        busy_.fetch_sub(1);
    }
}

void TaskCrew::run(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count) {
    Job job{task, context, count};
    if (count > 1 && !started_) startHelpers();
    if (count <= 1 || threads_.empty()) {
        job.work();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        busy_.store(threads_.size());
        round_.fetch_add(1);
    }
    wake_.notify_all();
    job.work();
    // The helpers may still hold the job, which lives on this stack; what
    // is left of their work is at most a task each.
    while (busy_.load() != 0) std::this_thread::yield();
}

TaskCrew::InUse::InUse(TaskCrew& crew) : outer_(crewInUse) { crewInUse = &crew; }

TaskCrew::InUse::~InUse() { crewInUse = outer_; }

}  // namespace gridquill::hl
