// SPDX-License-Identifier: BSD-3-Clause
// The tasks of the rules' large passes, spread over a few threads.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace gridquill::hl {

// Runs task(context, i) for every i below count on up to four threads (the
// calling one among them) and returns when all are done. A thread that
// cannot be started leaves its share to the others: with none started,
// the calling thread runs every task. Nothing is thrown.
void runTasks(void (*task)(void* context, std::uint64_t i), void* context, std::uint64_t count);

// runTasks with `helpers` threads at most beside the calling one, each
// made by start(work); a start that throws ends the making of threads.
void runTasksOn(void (*task)(void* context, std::uint64_t i), void* context, std::uint64_t count,
                unsigned helpers, const std::function<std::thread(std::function<void()>)>& start);

}  // namespace gridquill::hl
