// SPDX-License-Identifier: BSD-3-Clause
// Hash keys of a series: a time as the 32-bit float the .pvd holds, and a
// (time, part) entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace gridquill::hl {

// The bits of a float that is not NaN, with -0 taken as 0 (equal floats,
// equal keys).
inline std::uint32_t floatKey(float value) {
    if (value == 0.0f) value = 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::uint64_t entryKey(float time, std::int32_t part) {
    return (std::uint64_t{floatKey(time)} << 32) | static_cast<std::uint32_t>(part);
}

// A time as a .pvd of six decimals holds it, where -0 reads as 0. Both
// sides of a comparison come from here, so the locale's decimal mark
// cannot make two equal texts differ.
inline std::string sixDecimalText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    std::string printed(text);
    if (printed.size() > 1 && printed[0] == '-' &&
        printed.find_first_not_of("-0.,") == std::string::npos)
        printed.erase(0, 1);
    return printed;
}

}  // namespace gridquill::hl
