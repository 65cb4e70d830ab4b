// SPDX-License-Identifier: BSD-3-Clause
// The crew itself, which knows no thread count of its own: built into the
// high-level library and into gridquill-check.
#include "run_tasks.h"

#include <algorithm>
#include <atomic>

#include "thread_count.h"

namespace gridquill::hl {
namespace {

thread_local TaskCrew* crewInUse = nullptr;

}  // namespace

const StartThread& startStdThread() {
    static const StartThread start = [](std::function<void()> work) { return std::thread(std::move(work)); };
    return start;
}

TaskCrew* TaskCrew::inUse() noexcept { return crewInUse; }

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

TaskCrew::TaskCrew(unsigned helpers, StartThread start)
    : helpers_(std::min(helpers, kMostThreads - 1)), start_(std::move(start)) {}

TaskCrew::~TaskCrew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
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

// Helpers sleep between runs and the caller sleeps until they are done:
// a thread that spun or yielded in a loop would take a processor from the
// host's own threads, which may well be waiting for one.
void TaskCrew::serve() noexcept {
    std::uint64_t seen = 0;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            job = job_;
        }
        job->work();
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) done_.notify_one();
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
        busy_ = threads_.size();
        ++round_;
    }
    wake_.notify_all();
    job.work();
    // The helpers may still hold the job, which lives on this stack; what
    // is left of their work is at most a task each.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
}

TaskCrew::InUse::InUse(TaskCrew& crew) : outer_(crewInUse) { crewInUse = &crew; }

TaskCrew::InUse::~InUse() { crewInUse = outer_; }

}  // namespace gridquill::hl
