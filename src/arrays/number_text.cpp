#include "arrays/number_text.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace gridquill::arrays {

namespace {

__extension__ typedef unsigned __int128 uint128;

// Two characters per entry, so that each division step yields two digits.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324"
    "25262728293031323334353637383940414243444546474849"
    "50515253545556575859606162636465666768697071727374"
    "75767778798081828384858687888990919293949596979899";

constexpr std::uint64_t kPowersOfTen[20] = {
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

constexpr std::uint32_t kMillion = 1000000;

inline void putPair(char* at, unsigned pair) noexcept {
    std::memcpy(at, kDigitPairs + 2 * pair, 2);
}

// The bit length gives log10 up to one (1233 / 4096 is just above
// log10(2)); one comparison with the power of ten settles it. Every
// value and its odd neighbour value | 1 have the same number of digits,
// since no power of ten is odd, and the | 1 makes zero count as one digit.
inline unsigned decimalDigits(std::uint64_t value) noexcept {
    const std::uint64_t odd = value | 1;
    const auto bits = static_cast<unsigned>(64 - __builtin_clzll(odd));
    const unsigned guess = (bits * 1233) >> 12;
    return guess + (odd >= kPowersOfTen[guess] ? 1 : 0);
}

// Writes the eight digits of a value below 10^8, with zeros in front, as
// two independent halves so that their divisions overlap.
inline void putEightDigits(char* out, std::uint32_t value) noexcept {
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value - high * 10000;
    const std::uint32_t highPair = high / 100;
    const std::uint32_t lowPair = low / 100;
    putPair(out, highPair);
    putPair(out + 2, high - highPair * 100);
    putPair(out + 4, lowPair);
    putPair(out + 6, low - lowPair * 100);
}

inline char* putUnsigned(char* out, std::uint64_t value) noexcept {
    char* const end = out + decimalDigits(value);
    char* at = end;
    // Above 32 bits, blocks of eight digits are split off with one 64-bit
    // division each; the rest runs in the cheaper 32-bit arithmetic.
    while (value > 0xFFFFFFFFULL) {
        const std::uint64_t quotient = value / 100000000;
        at -= 8;
        putEightDigits(at, static_cast<std::uint32_t>(value - quotient * 100000000));
        value = quotient;
    }
    auto small = static_cast<std::uint32_t>(value);
    while (small >= 100) {
        const std::uint32_t quotient = small / 100;
        at -= 2;
        putPair(at, small - quotient * 100);
        small = quotient;
    }
    if (small >= 10) {
        putPair(at - 2, small);
    } else {
        at[-1] = static_cast<char>('0' + small);
    }
    return end;
}

// Writes the six decimals of millionths (below one million), with zeros
// in front.
inline char* putMillionths(char* out, std::uint32_t millionths) noexcept {
    const std::uint32_t high = millionths / 10000;
    const std::uint32_t low = millionths - high * 10000;
    const std::uint32_t middle = low / 100;
    putPair(out, high);
    putPair(out + 2, middle);
    putPair(out + 4, low - middle * 100);
    return out + 6;
}

}  // namespace

char* writeUnsigned(char* out, std::uint64_t value) noexcept {
    return putUnsigned(out, value);
}

char* writeSigned(char* out, std::int64_t value) noexcept {
    // The magnitude is taken in unsigned arithmetic, where the most
    // negative value has one.
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    return putUnsigned(out, magnitude);
}

// The value is m * 2^e with an integer mantissa m below 2^53. Below 2^64
// the integer part m >> -e fits in 64 bits and is printed as it is; the
// fraction bits r = m mod 2^-e give the millionths as r * 10^6 / 2^-e,
// rounded on the exact remainder, ties to the even result as the C
// library does in its default rounding mode. Since 10^6 is even, the
// parity of the millionths alone is that of the whole rounded value.
// Nothing here is inexact, so the text is the one printf produces. Larger
// values are integers with up to 309 digits and go to the standard
// library's exact conversion.
char* writeFixed(char* out, double value) noexcept {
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
        if (exponent > 11) {
            const double magnitude = value < 0 ? -value : value;
            return std::to_chars(out, out + (kMaxFixedChars - 1), magnitude,
                                 std::chars_format::fixed, 6)
                .ptr;
        }
        integer = mantissa << exponent;
    } else {
        const auto shift = static_cast<unsigned>(-exponent);
        // With a shift of 74 or more, m * 10^6 < 2^73 stays below half of
        // 2^shift: the value is under half a millionth and rounds to zero,
        // never to a tie, so both parts stay zero.
        if (shift <= 44) {
            // r < 2^44, so r * 10^6 < 2^64: the common case of mesh
            // coordinates stays in 64-bit arithmetic.
            const std::uint64_t mask = (1ULL << shift) - 1;
            integer = mantissa >> shift;
            const std::uint64_t scaled = (mantissa & mask) * kMillion;
            std::uint64_t rounded = scaled >> shift;
            const std::uint64_t rest = scaled & mask;
            const std::uint64_t half = 1ULL << (shift - 1);
            if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
            millionths = static_cast<std::uint32_t>(rounded);
        } else if (shift < 74) {
            std::uint64_t bitsBelow = mantissa;
            if (shift < 64) {
                integer = mantissa >> shift;
                bitsBelow = mantissa & ((1ULL << shift) - 1);
            }
            const uint128 scaled = static_cast<uint128>(bitsBelow) * kMillion;
            auto rounded = static_cast<std::uint64_t>(scaled >> shift);
            const uint128 rest = scaled & ((static_cast<uint128>(1) << shift) - 1);
            const uint128 half = static_cast<uint128>(1) << (shift - 1);
            if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
            millionths = static_cast<std::uint32_t>(rounded);
        }
        // Rounding up .9999995 and above carries into the integer part.
        if (millionths == kMillion) {
            millionths = 0;
            ++integer;
        }
    }

    out = putUnsigned(out, integer);
    *out++ = '.';
    return putMillionths(out, millionths);
}

}  // namespace gridquill::arrays
