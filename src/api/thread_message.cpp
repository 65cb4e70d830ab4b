// SPDX-License-Identifier: BSD-3-Clause
#include "api/thread_message.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace gridquill::api {

const char kNoMemoryForMessage[] = "Out of memory while recording the error message";

namespace {

void release(const char* message) noexcept {
    if (message != kNoMemoryForMessage) delete[] message;
}

}  // namespace

#if defined(_WIN32)

// mingw-w64 emulates thread_local: a thread's variables are freed by one
// thread-exit hook and their destructors are run by another, in no fixed
// order, so a destructor could free a message through storage already
// given back, and corrupt the heap when a thread that holds a message
// ends. Fiber-local storage hands its callback the value itself when the
// thread ends, and FlsFree, when the library is unloaded, does the same
// for the threads still running.
namespace {

void WINAPI releaseAtThreadEnd(void* message) { release(static_cast<const char*>(message)); }

class MessageSlots {
public:
    MessageSlots() noexcept : index_(::FlsAlloc(&releaseAtThreadEnd)) {}
    ~MessageSlots() {
        if (index_ != FLS_OUT_OF_INDEXES) ::FlsFree(index_);
    }
    MessageSlots(const MessageSlots&) = delete;
    MessageSlots& operator=(const MessageSlots&) = delete;

    const char* get() const noexcept {
        return index_ == FLS_OUT_OF_INDEXES ? nullptr : static_cast<const char*>(::FlsGetValue(index_));
    }
    // Without an index (the process used up all of them before the
    // library was loaded) no message can be held: nothing is kept.
    void set(const char* message) noexcept {
        if (index_ == FLS_OUT_OF_INDEXES || !::FlsSetValue(index_, const_cast<char*>(message))) {
            release(message);
        }
    }

private:
    DWORD index_;
};

MessageSlots slots;

}  // namespace

const char* heldMessage() noexcept { return slots.get(); }

void holdMessage(const char* message) noexcept {
    release(slots.get());
    slots.set(message);
}

#else

namespace {

struct ThreadMessage {
    const char* held = nullptr;
    ~ThreadMessage() { release(held); }
};

// One slot per thread: a process-wide slot would let two failing threads
// free the same message, or free the text another thread was just handed.
thread_local ThreadMessage threadMessage;

}  // namespace

const char* heldMessage() noexcept { return threadMessage.held; }

void holdMessage(const char* message) noexcept {
    release(threadMessage.held);
    threadMessage.held = message;
}

#endif

}  // namespace gridquill::api
