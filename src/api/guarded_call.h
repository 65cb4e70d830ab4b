// SPDX-License-Identifier: BSD-3-Clause
// guardedCall runs the body of one export and turns whatever it raises into
// a false result plus the calling thread's last error; success clears it.
#pragma once

#include <exception>

namespace gridquill::api {

// Replaces the held message with a copy of text (an empty text becomes
// "Unknown exception"). Never fails: without memory for the copy the slot
// holds a fixed text instead.
void setLastError(const char* text) noexcept;
void clearLastError() noexcept;
// The held message, or nullptr when the slot is empty.
const char* lastErrorMessage() noexcept;

template <class Operation>
bool guardedCall(Operation&& operation) noexcept {
    try {
        operation();
    } catch (const std::exception& error) {
        setLastError(error.what());
        return false;
    } catch (...) {
        setLastError("Unexpected error occured");
        return false;
    }
    clearLastError();
    return true;
}

}  // namespace gridquill::api
