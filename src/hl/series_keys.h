// SPDX-License-Identifier: BSD-3-Clause
// Hash keys of a series: a time as the 32-bit float the .pvd holds, and a
// (time, part) entry.
#pragma once

#include <cstdint>
#include <cstring>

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

}  // namespace gridquill::hl
