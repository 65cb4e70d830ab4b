#include "arrays/number_text.h"

#include <charconv>
#include <system_error>

namespace gridquill::arrays::detail {

__extension__ typedef unsigned __int128 uint128;

// A shift above 64 leaves no integer part and fraction bits below 2^-64:
// the exact product m * 10^6 is compared with 2^shift in 128 bits. With a
// shift of 74 or more, m * 10^6 < 2^73 stays below half of 2^shift: the
// value is under half a millionth and rounds to zero, never to a tie.
std::uint32_t smallMillionths(std::uint64_t mantissa, unsigned shift) noexcept {
    if (shift >= 74) return 0;
    const uint128 scaled = static_cast<uint128>(mantissa) * kMillion;
    auto rounded = static_cast<std::uint64_t>(scaled >> shift);
    const uint128 rest = scaled & ((static_cast<uint128>(1) << shift) - 1);
    const uint128 half = static_cast<uint128>(1) << (shift - 1);
    if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
    return static_cast<std::uint32_t>(rounded);
}

// From 2^64 on, doubles are integers with up to 309 digits; the standard
// library's conversion is exact for them.
char* writeLargeFixed(char* out, double magnitude) noexcept {
    return std::to_chars(out, out + (kMaxFixedChars - 1), magnitude, std::chars_format::fixed, 6)
        .ptr;
}

}  // namespace gridquill::arrays::detail
