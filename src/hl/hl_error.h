// SPDX-License-Identifier: BSD-3-Clause
// The one exception type below the exports of the high-level library, and
// the guard that turns it into a false result and a message.
#pragma once

#include "problem_record.h"

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace gridquill::hl {

// What failed, as gqhlGetLastErrorKind tells it (GQHL_ERROR_*).
enum class ErrorKind : std::int32_t { Call = 1, Refusal = 2, File = 3, Memory = 4 };

// Carries the message that the caller reads back (gqhlGetLastErrorMessage
// or gqhlSeriesErrorMessage), what failed and, for a refused mesh, the
// problem that refused it (gqhlGetLastRefusal).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    Error(const std::string& message, ErrorKind kind) : std::runtime_error(message), kind_(kind) {}
    Error(const std::string& message, ProblemRecord refusal)
        : std::runtime_error(message),
          refusal_(std::make_shared<const ProblemRecord>(std::move(refusal))),
          kind_(ErrorKind::Refusal) {}

    // The refusing problem, or null when the failure is no refusal.
    const ProblemRecord* refusal() const noexcept { return refusal_.get(); }
    ErrorKind kind() const noexcept { return kind_; }

private:
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const ProblemRecord> refusal_;
    ErrorKind kind_ = ErrorKind::Call;
};

// The calling thread's last error, for the functions without a handle.
// The refusal is kept with the text when given, else none is held.
void setThreadError(const char* text, const ProblemRecord* refusal = nullptr,
                    ErrorKind kind = ErrorKind::Call) noexcept;
void clearThreadError() noexcept;
const char* threadError() noexcept;
const ProblemRecord* threadRefusal() noexcept;
struct ThreadErrorView {
    bool held;
    ErrorKind kind;
};
ThreadErrorView threadErrorKind() noexcept;

// Runs one export's body: success clears `slot` through `clear`, a thrown
// exception of any kind becomes its text through `set` (with the refusal
// it carries, or null, where `set` takes one). Only the exports call it.
template <class Set, class Clear, class Operation>
bool guardedCall(Set&& set, Clear&& clear, Operation&& operation) noexcept {
    auto failed = [&set](const char* text, const ProblemRecord* refusal,
                         ErrorKind kind) noexcept {
        if constexpr (std::is_invocable_v<Set&, const char*, const ProblemRecord*, ErrorKind>) {
            set(text, refusal, kind);
        } else {
            (void)refusal;
            (void)kind;
            set(text);
        }
        return false;
    };
    try {
        operation();
    } catch (const Error& error) {
        return failed(error.what(), error.refusal(), error.kind());
    } catch (const std::bad_alloc& error) {
        return failed(error.what(), nullptr, ErrorKind::Memory);
    } catch (const std::exception& error) {
        return failed(error.what(), nullptr, ErrorKind::Call);
    } catch (...) {
        return failed("gqhl: unexpected error", nullptr, ErrorKind::Call);
    }
    clear();
    return true;
}

// guardedCall with the thread's last error as the slot.
template <class Operation>
bool guardedThreadCall(Operation&& operation) noexcept {
    return guardedCall(
        [](const char* text, const ProblemRecord* refusal, ErrorKind kind) noexcept {
            setThreadError(text, refusal, kind);
        },
        []() noexcept { clearThreadError(); }, static_cast<Operation&&>(operation));
}

}  // namespace gridquill::hl
