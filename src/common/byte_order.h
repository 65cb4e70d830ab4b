// SPDX-License-Identifier: BSD-3-Clause
// The host's byte order, and stores of words in a fixed one whatever it is.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/portable_math.h"

namespace gridquill::portable {

namespace fallback {

// Looks at the first byte of a stored 1; compilers fold this to a constant.
inline bool hostIsBigEndian() noexcept {
    const std::uint32_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

}  // namespace fallback

inline bool hostIsBigEndian() noexcept {
#if !defined(GRIDQUILL_PORTABLE_ARITHMETIC) && defined(__BYTE_ORDER__) && \
    defined(__ORDER_BIG_ENDIAN__)
    return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
#elif !defined(GRIDQUILL_PORTABLE_ARITHMETIC) && defined(_MSC_VER)
    // Every target of MSVC is little-endian.
    return false;
#else
    return fallback::hostIsBigEndian();
#endif
}

// Stores the word so that its lowest byte comes first in memory.
inline void storeLittleEndian64(char* out, std::uint64_t word) noexcept {
    if (hostIsBigEndian()) word = byteSwap64(word);
    std::memcpy(out, &word, sizeof word);
}

inline void storeLittleEndian32(char* out, std::uint32_t word) noexcept {
    if (hostIsBigEndian()) word = byteSwap32(word);
    std::memcpy(out, &word, sizeof word);
}

}  // namespace gridquill::portable
