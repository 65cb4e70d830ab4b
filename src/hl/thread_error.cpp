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
};

ThreadError& threadSlot() noexcept {
    thread_local ThreadError slot;
    return slot;
}

}  // namespace

void setThreadError(const char* text) noexcept {
    ThreadError& slot = threadSlot();
    try {
        slot.text.assign(text ? text : "");
        slot.held = slot.text.c_str();
    } catch (...) {
        slot.held = outOfMemory;
    }
}

void clearThreadError() noexcept { threadSlot().held = nullptr; }

const char* threadError() noexcept { return threadSlot().held; }

}  // namespace gridquill::hl

extern "C" GQHL_API bool gqhlGetLastErrorMessage(const char** message) {
    const char* held = gridquill::hl::threadError();
    if (message) *message = held;
    return held != nullptr;
}
