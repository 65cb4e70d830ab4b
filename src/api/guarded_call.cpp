#include "api/guarded_call.h"

#include <cstring>
#include <new>

#include "gridquill.h"

namespace gridquill::api {
namespace {

// Held when copying a message runs out of memory: the slot must still
// report a failure.
constexpr char kNoMemoryForMessage[] = "Out of memory while recording the error message";

// One slot per thread: a process-wide slot would let two failing threads
// free the same message, or free the text another thread was just handed.
struct LastError {
    char* owned = nullptr;        // the library's copy, when it has one
    const char* message = nullptr;  // what the host is shown; null when empty

    void clear() noexcept {
        delete[] owned;
        owned = nullptr;
        message = nullptr;
    }
    ~LastError() { clear(); }
};

thread_local LastError lastError;

}  // namespace

void setLastError(const char* text) noexcept {
    if (text == nullptr || *text == '\0') text = "Unknown exception";
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    lastError.clear();
    if (copy == nullptr) {
        lastError.message = kNoMemoryForMessage;
        return;
    }
    std::memcpy(copy, text, size);
    lastError.owned = copy;
    lastError.message = copy;
}

void clearLastError() noexcept { lastError.clear(); }

const char* lastErrorMessage() noexcept { return lastError.message; }

}  // namespace gridquill::api

extern "C" {

GRIDQUILL_API bool getLastErrorMessage(const char** message) {
    const char* held = gridquill::api::lastErrorMessage();
    if (message != nullptr) *message = held;
    return held != nullptr;
}

GRIDQUILL_API bool hasErrorOccurred(void) {
    return gridquill::api::lastErrorMessage() != nullptr;
}

}  // extern "C"
