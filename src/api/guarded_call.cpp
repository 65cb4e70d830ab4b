// SPDX-License-Identifier: BSD-3-Clause
#include "api/guarded_call.h"

#include <cstring>
#include <new>

#include "api/thread_message.h"
#include "gridquill.h"

namespace gridquill::api {

void setLastError(const char* text) noexcept {
    // Null is tested first because the second test dereferences text.
    if (text == nullptr || *text == '\0') text = "Unknown exception";
    // The extra byte is for the terminator: "abc" gives 4, and memcpy then copies the zero too.
    const std::size_t size = std::strlen(text) + 1;
    // A throwing new would end the process here, since this function is noexcept.
    char* copy = new (std::nothrow) char[size];
    if (copy == nullptr) {
        holdMessage(kNoMemoryForMessage);
        return;
    }
    std::memcpy(copy, text, size);
    holdMessage(copy);
}

void clearLastError() noexcept { holdMessage(nullptr); }

const char* lastErrorMessage() noexcept { return heldMessage(); }

}  // namespace gridquill::api

extern "C" {

GRIDQUILL_API bool getLastErrorMessage(const char** message) {
    const char* held = gridquill::api::lastErrorMessage();
    // Written even when nothing is held, so the caller then reads null alongside the false result.
    if (message != nullptr) *message = held;
    return held != nullptr;
}

GRIDQUILL_API bool hasErrorOccurred(void) {
    return gridquill::api::lastErrorMessage() != nullptr;
}

}  // extern "C"
