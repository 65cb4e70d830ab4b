// SPDX-License-Identifier: BSD-3-Clause
// The tasks of the rules' large passes, spread over a few threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gridquill::hl {

using StartThread = std::function<std::thread(std::function<void()>)>;

// Starts a std::thread.
const StartThread& startStdThread();

// Runs task(context, i) for every i below count on up to checkThreads()
// threads (the calling one among them) and returns when all are done: on the crew in use
// on this thread (TaskCrew::InUse), else on threads started for this call
// alone. A thread that cannot be started leaves its share to the others:
// with none started, the calling thread runs every task. Nothing is thrown.
void runTasks(void (*task)(void* context, std::uint64_t i), void* context, std::uint64_t count);

// runTasks with `helpers` threads at most beside the calling one, each
// made by start(work), for this call alone; a start that throws ends the
// making of threads.
void runTasksOn(void (*task)(void* context, std::uint64_t i), void* context, std::uint64_t count,
                unsigned helpers, const StartThread& start);

// Helper threads kept for the passes of one check. The first run starts
// them; between runs they sleep, and the caller sleeps while they finish,
// so that none takes a processor the host's threads could use: waking
// them costs some 80 us a pass against some 100 us for starting and
// joining three threads every pass. The crew's end stops and joins them.
// One thread runs a crew at a time.
class TaskCrew {
public:
    // At most `helpers` threads beside the caller's, made by start(work);
    // a start that throws ends the making of threads.
    explicit TaskCrew(unsigned helpers, StartThread start);
    // As many helpers as runTasks takes (checkThreads() - 1), made as
    // std::threads.
    TaskCrew();
    ~TaskCrew();
    TaskCrew(const TaskCrew&) = delete;
    TaskCrew& operator=(const TaskCrew&) = delete;

    // As runTasks, on this crew's threads.
    void run(void (*task)(void* context, std::uint64_t i), void* context, std::uint64_t count);

    // While it lives, runTasks on the thread that made it runs on `crew`.
    class InUse {
    public:
        explicit InUse(TaskCrew& crew);
        ~InUse();
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

    private:
        TaskCrew* outer_;
    };

    // The crew in use on the calling thread, or null.
    static TaskCrew* inUse() noexcept;

private:
    struct Job;
    void startHelpers() noexcept;
    void serve() noexcept;

    unsigned helpers_;
    StartThread start_;
    bool started_ = false;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    // All below under mutex_: a helper going to sleep misses no run, and
    // the caller no helper's end.
    std::condition_variable wake_;
    std::condition_variable done_;
    Job* job_ = nullptr;
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    std::size_t busy_ = 0;
};

}  // namespace gridquill::hl
