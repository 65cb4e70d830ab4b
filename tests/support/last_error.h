// SPDX-License-Identifier: BSD-3-Clause
// Reads the calling thread's last error through the C interface.
#pragma once

#include <string>

#include "gridquill.h"

namespace gridquill::testing {

// The held message, or "<none>" when no error is held.
inline std::string lastError() {
    const char* message = reinterpret_cast<const char*>(1);
    const bool held = getLastErrorMessage(&message);
    if (!held) return message == nullptr ? "<none>" : "<none, but message not cleared>";
    return message ? message : "<held, but null message>";
}

// Leaves a known failure in the slot, to see that a later call clears it.
inline void provokeError() { setPieceNrPoints(nullptr, 1); }

}  // namespace gridquill::testing
