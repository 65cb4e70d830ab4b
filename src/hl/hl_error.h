// SPDX-License-Identifier: BSD-3-Clause
// The one exception type below the exports of the high-level library, and
// the guard that turns it into a false result and a message.
#pragma once

#include "problem_record.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace gridquill::hl {

// Carries the message that the caller reads back (gqhlGetLastErrorMessage
// or gqhlSeriesErrorMessage) and, for a refused mesh, the problem that
// refused it (gqhlGetLastRefusal).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    Error(const std::string& message, ProblemRecord refusal)
        : std::runtime_error(message),
          refusal_(std::make_shared<const ProblemRecord>(std::move(refusal))) {}

    // The refusing problem, or null when the failure is no refusal.
    const ProblemRecord* refusal() const noexcept { return refusal_.get(); }

private:
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const ProblemRecord> refusal_;
};

// The calling thread's last error, for the functions without a handle.
// The refusal is kept with the text when given, else none is held.
void setThreadError(const char* text, const ProblemRecord* refusal = nullptr) noexcept;
void clearThreadError() noexcept;
const char* threadError() noexcept;
const ProblemRecord* threadRefusal() noexcept;

// Runs one export's body: success clears `slot` through `clear`, a thrown
// exception of any kind becomes its text through `set` (with the refusal
// it carries, or null, where `set` takes one). Only the exports call it.
template <class Set, class Clear, class Operation>
bool guardedCall(Set&& set, Clear&& clear, Operation&& operation) noexcept {
    auto failed = [&set](const char* text, const ProblemRecord* refusal) noexcept {
        if constexpr (std::is_invocable_v<Set&, const char*, const ProblemRecord*>) {
            set(text, refusal);
        } else {
            (void)refusal;
            set(text);
        }
        return false;
    };
    try {
        operation();
    } catch (const Error& error) {
        return failed(error.what(), error.refusal());
    } catch (const std::exception& error) {
        return failed(error.what(), nullptr);
    } catch (...) {
        return failed("gqhl: unexpected error", nullptr);
    }
    clear();
    return true;
}

// guardedCall with the thread's last error as the slot.
template <class Operation>
bool guardedThreadCall(Operation&& operation) noexcept {
    return guardedCall(
        [](const char* text, const ProblemRecord* refusal) noexcept {
            setThreadError(text, refusal);
        },
        []() noexcept { clearThreadError(); }, static_cast<Operation&&>(operation));
}

}  // namespace gridquill::hl
