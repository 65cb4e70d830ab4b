// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/mpi_error.h"

#include <string>

namespace gridquill::mpi {
namespace {

struct Slot {
    std::string text;
    bool held = false;
};
thread_local Slot slot;

// Held when copying a message fails for want of memory.
constexpr char kNoMemory[] = "gqmpi: out of memory while keeping an error message";

}  // namespace

void setLastError(const char* text) noexcept {
    slot.held = true;
    try {
        slot.text = text != nullptr && *text != '\0' ? text : "gqmpi: unknown error";
    } catch (...) {
        slot.text.clear();
    }
}

void clearLastError() noexcept {
    slot.held = false;
    slot.text.clear();
}

const char* lastError() noexcept {
    if (!slot.held) return nullptr;
    return slot.text.empty() ? kNoMemory : slot.text.c_str();
}

}  // namespace gridquill::mpi
