// SPDX-License-Identifier: BSD-3-Clause
// The one exception type below the exports of the high-level library, and
// the guard that turns it into a false result and a message.
#pragma once

#include <stdexcept>
#include <string>

namespace gridquill::hl {

// Carries the message that the caller reads back (gqhlGetLastErrorMessage
// or gqhlSeriesErrorMessage).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The calling thread's last error, for the functions without a handle.
void setThreadError(const char* text) noexcept;
void clearThreadError() noexcept;
const char* threadError() noexcept;

// Runs one export's body: success clears `slot` through `clear`, a thrown
// exception of any kind becomes its text through `set`. Only the exports
// call it.
template <class Set, class Clear, class Operation>
bool guardedCall(Set&& set, Clear&& clear, Operation&& operation) noexcept {
    try {
        operation();
    } catch (const std::exception& error) {
        set(error.what());
        return false;
    } catch (...) {
        set("gqhl: unexpected error");
        return false;
    }
    clear();
    return true;
}

// guardedCall with the thread's last error as the slot.
template <class Operation>
bool guardedThreadCall(Operation&& operation) noexcept {
    return guardedCall([](const char* text) noexcept { setThreadError(text); },
                       []() noexcept { clearThreadError(); },
                       static_cast<Operation&&>(operation));
}

}  // namespace gridquill::hl
