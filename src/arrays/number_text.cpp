// SPDX-License-Identifier: BSD-3-Clause
#include "arrays/number_text.h"

#include <charconv>
#include <system_error>

#include "common/portable_math.h"

namespace gridquill::arrays::detail {

// A shift above 64 leaves no integer part and fraction bits below 2^-64:
// the exact product m * 10^6 is compared with 2^shift. With a shift of 74
// or more, m * 10^6 < 2^73 stays below half of 2^shift: the value is under
// half a millionth and rounds to zero, never to a tie. Below that, the
// millionths are the high word of the product shifted by shift - 64; the
// rest is the high word's bits below them and the whole low word, and half
// of 2^shift is a single bit in the high word.
std::uint32_t smallMillionths(std::uint64_t mantissa, unsigned shift) noexcept {
    if (shift >= 74) return 0;
    const portable::Product128 scaled = portable::multiplyWide(mantissa, kMillion);
    const unsigned highShift = shift - 64;
    std::uint64_t rounded = scaled.high >> highShift;
    const std::uint64_t restHigh = scaled.high & ((std::uint64_t{1} << highShift) - 1);
    const std::uint64_t halfHigh = std::uint64_t{1} << (highShift - 1);
    const bool aboveHalf = restHigh > halfHigh || (restHigh == halfHigh && scaled.low != 0);
    const bool tie = restHigh == halfHigh && scaled.low == 0;
    if (aboveHalf || (tie && (rounded & 1) != 0)) ++rounded;
    return static_cast<std::uint32_t>(rounded);
}

// From 2^64 on, doubles are integers with up to 309 digits; the standard
// library's conversion is exact for them.
char* writeLargeFixed(char* out, double magnitude) noexcept {
    return std::to_chars(out, out + (kMaxFixedChars - 1), magnitude, std::chars_format::fixed, 6)
        .ptr;
}

}  // namespace gridquill::arrays::detail
