// SPDX-License-Identifier: BSD-3-Clause
// The last error of each thread, for the functions without a handle.
#include "hl_error.h"

#include <gridquill_hl.h>

#include <string>

namespace gridquill::hl {
namespace {

// A message that could not be copied (memory ran out) is replaced by this
// one, so that a failure always leaves some text behind.
const char* const outOfMemory = "gqhl: out of memory while keeping an error message";

struct ThreadError {
    std::string text;
    const char* held = nullptr;
    ProblemRecord refusal;
    bool refused = false;
    ErrorKind kind = ErrorKind::Call;
};

ThreadError& threadSlot() noexcept {
    thread_local ThreadError slot;
    return slot;
}

}  // namespace

void setThreadError(const char* text, const ProblemRecord* refusal, ErrorKind kind) noexcept {
    ThreadError& slot = threadSlot();
    slot.refused = false;
    slot.kind = kind;
    try {
        slot.text.assign(text ? text : "");
        slot.held = slot.text.c_str();
    } catch (...) {
        slot.held = outOfMemory;
        slot.kind = ErrorKind::Memory;
    }
    if (!refusal) return;
    try {
        slot.refusal = *refusal;
        slot.refused = true;
    } catch (...) {
        // The message still tells; only the problem's fields are lost.
        slot.kind = ErrorKind::Memory;
    }
}

void clearThreadError() noexcept {
    ThreadError& slot = threadSlot();
    slot.held = nullptr;
    slot.refused = false;
}

const char* threadError() noexcept { return threadSlot().held; }

ThreadErrorView threadErrorKind() noexcept {
    const ThreadError& slot = threadSlot();
    return ThreadErrorView{slot.held != nullptr, slot.kind};
}

const ProblemRecord* threadRefusal() noexcept {
    const ThreadError& slot = threadSlot();
    return slot.refused ? &slot.refusal : nullptr;
}

}  // namespace gridquill::hl

extern "C" GQHL_API bool gqhlGetLastErrorMessage(const char** message) {
    const char* held = gridquill::hl::threadError();
    if (message) *message = held;
    return held != nullptr;
}

extern "C" GQHL_API int32_t gqhlGetLastErrorKind(void) {
    const gridquill::hl::ThreadErrorView held = gridquill::hl::threadErrorKind();
    return held.held ? static_cast<int32_t>(held.kind) : GQHL_ERROR_NONE;
}

extern "C" GQHL_API bool gqhlGetLastRefusal(GqhlProblem* problem) {
    const gridquill::hl::ProblemRecord* held = gridquill::hl::threadRefusal();
    if (!held || !problem) return held != nullptr;
    *problem = gridquill::hl::problemOf(*held);
    return true;
}
