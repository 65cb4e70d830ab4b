// SPDX-License-Identifier: BSD-3-Clause
// The message slot of each thread, released when the thread ends.
#pragma once

namespace gridquill::api {

// Held when copying a message runs out of memory: the slot must still
// report a failure. Never freed.
extern const char kNoMemoryForMessage[];

// What the calling thread's slot holds: nullptr, kNoMemoryForMessage, or a
// copy made with new char[] that the slot owns.
const char* heldMessage() noexcept;
// Frees the copy held before and holds `message` (of the three kinds above).
void holdMessage(const char* message) noexcept;

}  // namespace gridquill::api
