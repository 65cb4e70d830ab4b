// SPDX-License-Identifier: BSD-3-Clause
// The one exception type raised inside the library. Only the API layer's
// guardedCall catches it (and everything else) and turns it into the
// caller's last error.
#pragma once

#include <stdexcept>
#include <string>

namespace gridquill {

class Error : public std::runtime_error {
public:
    explicit Error(const char* message) : std::runtime_error(message) {}
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace gridquill
