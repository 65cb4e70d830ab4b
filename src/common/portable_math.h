// SPDX-License-Identifier: BSD-3-Clause
// The few operations on 64-bit words that C++17 has no words for: the full
// 128-bit product, the bit length, the carry of a sum and byte reversal.
// Each has a plain C++ form (in fallback::) that any compiler builds, and
// uses the compiler's own where it has one: unsigned __int128 and the GCC
// builtins, or the MSVC intrinsics. GRIDQUILL_PORTABLE_ARITHMETIC makes
// every build take the plain forms, so that a test build can prove them
// equal to the fast ones.
#pragma once

#include <cstdint>

#if !defined(GRIDQUILL_PORTABLE_ARITHMETIC)
#if defined(__SIZEOF_INT128__)
#define GRIDQUILL_HAS_INT128 1
#endif
#if defined(__GNUC__) || defined(__clang__)
#define GRIDQUILL_HAS_GNU_BUILTINS 1
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
#include <intrin.h>
#include <stdlib.h>
#define GRIDQUILL_HAS_MSVC_INTRINSICS 1
#endif
#endif

// For the few functions whose callers' loops must keep their state in
// registers, where a compiler's heuristics would call them out of line.
#if defined(GRIDQUILL_PORTABLE_ARITHMETIC)
#define GRIDQUILL_ALWAYS_INLINE inline
#elif defined(__GNUC__) || defined(__clang__)
#define GRIDQUILL_ALWAYS_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define GRIDQUILL_ALWAYS_INLINE __forceinline
#else
#define GRIDQUILL_ALWAYS_INLINE inline
#endif

// For rare paths (a buffer's growth) kept out of the loops that call them,
// so that those loops keep their state in registers.
#if defined(GRIDQUILL_PORTABLE_ARITHMETIC)
#define GRIDQUILL_NEVER_INLINE
#elif defined(__GNUC__) || defined(__clang__)
#define GRIDQUILL_NEVER_INLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define GRIDQUILL_NEVER_INLINE __declspec(noinline)
#else
#define GRIDQUILL_NEVER_INLINE
#endif

namespace gridquill::portable {

struct Product128 {
    std::uint64_t high;
    std::uint64_t low;
};

namespace fallback {

// Schoolbook multiplication in 32-bit halves. The middle sum takes the
// high half of the low product and the low halves of both cross products:
// below 3 * 2^32, it cannot overflow.
constexpr Product128 multiplyWide(std::uint64_t a, std::uint64_t b) noexcept {
    constexpr std::uint64_t kHalf = 0xFFFFFFFFULL;
    const std::uint64_t lowLow = (a & kHalf) * (b & kHalf);
    const std::uint64_t lowHigh = (a & kHalf) * (b >> 32);
    const std::uint64_t highLow = (a >> 32) * (b & kHalf);
    const std::uint64_t highHigh = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kHalf) + (highLow & kHalf);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & kHalf)};
}

// Halving steps: after them the value is 1, or 0 for 0.
constexpr unsigned bitLength(std::uint64_t value) noexcept {
    unsigned length = 0;
    for (unsigned step = 32; step != 0; step /= 2) {
        if ((value >> step) != 0) {
            value >>= step;
            length += step;
        }
    }
    return length + static_cast<unsigned>(value);
}

constexpr bool sumCarries(std::uint64_t a, std::uint64_t b) noexcept { return a + b < a; }

constexpr std::uint32_t byteSwap32(std::uint32_t value) noexcept {
    value = ((value & 0x00FF00FFU) << 8) | ((value >> 8) & 0x00FF00FFU);
    return (value << 16) | (value >> 16);
}

constexpr std::uint64_t byteSwap64(std::uint64_t value) noexcept {
    value = ((value & 0x00FF00FF00FF00FFULL) << 8) | ((value >> 8) & 0x00FF00FF00FF00FFULL);
    value = ((value & 0x0000FFFF0000FFFFULL) << 16) | ((value >> 16) & 0x0000FFFF0000FFFFULL);
    return (value << 32) | (value >> 32);
}

}  // namespace fallback

// a * b in full.
inline Product128 multiplyWide(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(GRIDQUILL_HAS_INT128)
    __extension__ typedef unsigned __int128 uint128;
    const uint128 product = static_cast<uint128>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#elif defined(GRIDQUILL_HAS_MSVC_INTRINSICS) && defined(_M_X64)
    std::uint64_t high;
    const std::uint64_t low = _umul128(a, b, &high);
    return {high, low};
#elif defined(GRIDQUILL_HAS_MSVC_INTRINSICS)
    return {__umulh(a, b), a * b};
#else
    return fallback::multiplyWide(a, b);
#endif
}

// The number of bits up to the highest one set; value must not be 0.
inline unsigned bitLength(std::uint64_t value) noexcept {
#if defined(GRIDQUILL_HAS_GNU_BUILTINS)
    return static_cast<unsigned>(64 - __builtin_clzll(value));
#elif defined(GRIDQUILL_HAS_MSVC_INTRINSICS)
    unsigned long highest;
    _BitScanReverse64(&highest, value);
    return static_cast<unsigned>(highest) + 1;
#else
    return fallback::bitLength(value);
#endif
}

// Whether a + b reaches 2^64.
inline bool sumCarries(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(GRIDQUILL_HAS_GNU_BUILTINS)
    std::uint64_t ignored;
    return __builtin_add_overflow(a, b, &ignored);
#else
    return fallback::sumCarries(a, b);
#endif
}

inline std::uint32_t byteSwap32(std::uint32_t value) noexcept {
#if defined(GRIDQUILL_HAS_GNU_BUILTINS)
    return __builtin_bswap32(value);
#elif defined(GRIDQUILL_HAS_MSVC_INTRINSICS)
    return _byteswap_ulong(value);
#else
    return fallback::byteSwap32(value);
#endif
}

inline std::uint64_t byteSwap64(std::uint64_t value) noexcept {
#if defined(GRIDQUILL_HAS_GNU_BUILTINS)
    return __builtin_bswap64(value);
#elif defined(GRIDQUILL_HAS_MSVC_INTRINSICS)
    return _byteswap_uint64(value);
#else
    return fallback::byteSwap64(value);
#endif
}

}  // namespace gridquill::portable
