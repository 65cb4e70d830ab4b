// SPDX-License-Identifier: BSD-3-Clause
// Locale-free number texts: decimal integers and the six-decimal fixed form
// of printf "%f" in the C locale, byte for byte.
//
// The common cases are inline so that the text encoders' loops keep their
// state in registers; the rare ones (magnitudes of 2^64 and above, and
// below 2^-12) are out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_order.h"
#include "common/portable_math.h"

namespace gridquill::arrays {

// "-9223372036854775808" and "18446744073709551615" are the longest.
constexpr std::size_t kMaxIntegerChars = 20;
// A sign, 309 integer digits, the point and six decimals.
constexpr std::size_t kMaxFixedChars = 317;

// Each writes the text at out, which has room for the maximum above, and
// returns one past its last character. No terminator is written, and the
// bytes after the text, up to the maximum, may be overwritten.
inline char* writeUnsigned(char* out, std::uint64_t value) noexcept;
inline char* writeSigned(char* out, std::int64_t value) noexcept;
// What printf("%f", value) prints in the C locale: an optional "-", the
// integer digits, "." and exactly six correctly rounded decimals (ties to
// even on the exact binary value), never an exponent; "inf", "nan" with
// their sign for the non-finite values.
inline char* writeFixed(char* out, double value) noexcept;

namespace detail {

inline constexpr std::uint64_t kPowersOfTen[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

inline constexpr std::uint32_t kMillion = 1000000;
inline constexpr std::uint64_t kHundredMillion = 100000000;

// The bit length gives log10 up to one (1233 / 4096 is just above
// log10(2)); one comparison with the power of ten settles it. Every value
// and its odd neighbour value | 1 have the same number of digits, since no
// power of ten is odd, and the | 1 makes zero count as one digit.
inline unsigned decimalDigits(std::uint64_t value) noexcept {
    const std::uint64_t odd = value | 1;
    const unsigned bits = portable::bitLength(odd);
    const unsigned guess = (bits * 1233) >> 12;
    return guess + (odd >= kPowersOfTen[guess] ? 1 : 0);
}

// The eight digits of a value below 10^8, with zeros in front, as eight
// ASCII bytes in one word whose lowest byte is the first digit. The value
// is split in lanes that are divided all at once by multiplying with a
// scaled reciprocal: two lanes of four digits, four of two, eight of one.
// Each reciprocal is exact over its lane's range (109951163 / 2^40 ~ 1/10^4
// below 10^8, 10486 / 2^20 ~ 1/100 below 10^4, 103 / 2^10 ~ 1/10 below
// 100), and no lane's product reaches the next lane. A quotient q and
// remainder r of x by d are put in their lanes at once as
// (x << w) - q * ((d << w) - 1) = (r << w) + q.
inline std::uint64_t eightDigits(std::uint32_t value) noexcept {
    const std::uint64_t v = value;
    const std::uint64_t high = (v * 109951163) >> 40;
    const std::uint64_t quads = (v << 32) - high * ((10000ULL << 32) - 1);
    const std::uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = (quads << 16) - hundreds * ((100ULL << 16) - 1);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
    return ((pairs << 8) - tens * ((10ULL << 8) - 1)) | 0x3030303030303030ULL;
}

// Stores the word so that its lowest byte comes first in memory.
inline void storeWord(char* out, std::uint64_t word) noexcept {
    portable::storeLittleEndian64(out, word);
}

// The four digits of a value below 10^4 in the same form, in half a word:
// two lanes of two digits (5243 / 2^19 ~ 1/100 below 10^4), then four of one.
inline std::uint32_t fourDigits(std::uint32_t value) noexcept {
    const std::uint32_t hundreds = (value * 5243) >> 19;
    const std::uint32_t pairs = (value << 16) - hundreds * ((100U << 16) - 1);
    const std::uint32_t tens = ((pairs * 103) >> 10) & 0x000F000FU;
    return ((pairs << 8) - tens * ((10U << 8) - 1)) | 0x30303030U;
}

inline void storeHalfWord(char* out, std::uint32_t word) noexcept {
    portable::storeLittleEndian32(out, word);
}

// A value from 10 to 9999 without leading zeros; stores four bytes at out.
inline char* putTwoToFourDigits(char* out, std::uint32_t value) noexcept {
    const unsigned digits = 2U + unsigned{value >= 100} + unsigned{value >= 1000};
    storeHalfWord(out, fourDigits(value) >> (8 * (4 - digits)));
    return out + digits;
}

// A value below 10^8 without leading zeros; stores eight bytes at out.
inline char* putShort(char* out, std::uint32_t value) noexcept {
    const unsigned digits = decimalDigits(value);
    storeWord(out, eightDigits(value) >> (8 * (8 - digits)));
    return out + digits;
}

// Stores up to 20 bytes at out: the digits and, after shorter values,
// scratch.
inline char* putUnsigned(char* out, std::uint64_t value) noexcept {
    if (value < kHundredMillion) return putShort(out, static_cast<std::uint32_t>(value));
    std::uint64_t high = value / kHundredMillion;
    const auto low = static_cast<std::uint32_t>(value - high * kHundredMillion);
    if (high >= kHundredMillion) {
        const std::uint64_t top = high / kHundredMillion;  // below 1845
        out = putShort(out, static_cast<std::uint32_t>(top));
        high -= top * kHundredMillion;
        storeWord(out, eightDigits(static_cast<std::uint32_t>(high)));
        out += 8;
    } else {
        out = putShort(out, static_cast<std::uint32_t>(high));
    }
    storeWord(out, eightDigits(low));
    return out + 8;
}

// Millionths of magnitudes below 2^-12, whose fraction bits reach below
// 2^-64, in the 128-bit arithmetic that they need; and the full text of
// magnitudes from 2^64 on.
std::uint32_t smallMillionths(std::uint64_t mantissa, unsigned shift) noexcept;
char* writeLargeFixed(char* out, double magnitude) noexcept;

}  // namespace detail

inline char* writeUnsigned(char* out, std::uint64_t value) noexcept {
    return detail::putUnsigned(out, value);
}

inline char* writeSigned(char* out, std::int64_t value) noexcept {
    // The magnitude is taken in unsigned arithmetic, where the most
    // negative value has one.
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    return detail::putUnsigned(out, magnitude);
}

// The value is m * 2^e with an integer mantissa m below 2^53. Below 2^64
// the integer part m >> -e fits in 64 bits and is printed as it is. With
// a shift s = -e of at most 64, the fraction bits, moved to the top of a
// word, are the fraction F exactly in units of 2^-64; the 128-bit product
// F * 10^6 then holds the millionths in its high word and, in its low
// word, the exact rest that decides the rounding: ties go to the even
// result, as the C library rounds in its default mode. Since 10^6 is even,
// the parity of the millionths alone is that of the whole rounded value.
// Nothing here is inexact, so the text is the one printf produces.
GRIDQUILL_ALWAYS_INLINE char* writeFixed(char* out, double value) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased = static_cast<unsigned>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((1ULL << 52) - 1);

    if (bits >> 63) *out++ = '-';
    if (biased == 0x7FF) {
        std::memcpy(out, fraction != 0 ? "nan" : "inf", 3);
        return out + 3;
    }

    std::uint64_t mantissa = fraction;
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= 1ULL << 52;
        exponent = static_cast<int>(biased) - 1075;
    }

    std::uint64_t integer = 0;
    std::uint32_t millionths = 0;
    if (exponent >= 0) {
        if (exponent > 11) return detail::writeLargeFixed(out, value < 0 ? -value : value);
        integer = mantissa << exponent;
    } else {
        const auto shift = static_cast<unsigned>(-exponent);
        if (shift <= 64) {
            integer = shift < 64 ? mantissa >> shift : 0;
            const std::uint64_t scaledFraction = mantissa << (64 - shift);
            const portable::Product128 product =
                portable::multiplyWide(scaledFraction, detail::kMillion);
            millionths = static_cast<std::uint32_t>(product.high);
            // Rounds up when rest > 2^63, or rest == 2^63 and the millionths
            // are odd: exactly when rest + (2^63 - 1 + odd) carries out of
            // 64 bits.
            const std::uint64_t rest = product.low;
            millionths += portable::sumCarries(rest, (1ULL << 63) - 1 + (millionths & 1));
            // Rounding up .9999995 and above carries into the integer part.
            if (millionths == detail::kMillion) {
                millionths = 0;
                ++integer;
            }
        } else {
            millionths = detail::smallMillionths(mantissa, shift);
        }
    }

    // Normalised results and coordinates of unit-sized models mostly have a
    // single integer digit, coordinates in millimetres up to four.
    if (integer < 10) {
        *out++ = static_cast<char>('0' + integer);
    } else if (integer < 10000) {
        out = detail::putTwoToFourDigits(out, static_cast<std::uint32_t>(integer));
    } else {
        out = detail::putUnsigned(out, integer);
    }
    *out = '.';
    // "00" and the six decimals; the two zeros are shifted out.
    detail::storeWord(out + 1, detail::eightDigits(millionths) >> 16);
    return out + 7;
}

}  // namespace gridquill::arrays
