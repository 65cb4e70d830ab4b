// SPDX-License-Identifier: BSD-3-Clause
// The crews of the high-level library's calls, as many threads as the host
// allows them.
#include "run_tasks.h"
#include "thread_count.h"

namespace gridquill::hl {
namespace {

unsigned defaultHelpers() { return checkThreads() - 1; }

}  // namespace

void runTasks(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count) {
    if (TaskCrew* crew = TaskCrew::inUse()) {
        crew->run(task, context, count);
        return;
    }
    runTasksOn(task, context, count, defaultHelpers(), startStdThread());
}

TaskCrew::TaskCrew() : TaskCrew(defaultHelpers(), startStdThread()) {}

}  // namespace gridquill::hl
