// SPDX-License-Identifier: BSD-3-Clause
// The arithmetic helpers in both forms: the plain C++ one, which builds
// without intrinsics, and the one a build uses. In a build with
// GRIDQUILL_PORTABLE_ARITHMETIC the two are the same code; the number text
// tests then run on it as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "common/byte_order.h"
#include "common/portable_math.h"
#include "support/samples.h"

namespace gridquill::portable {
namespace {

// Holds wide multiplication, bit length, carry detection and byte swapping to fixed answers,
// giving the build's form and the one in fallback the same inputs. The random test has no table:
// it compares the two forms with each other and checks the low word against the language's own
// product. The last test turns to the host's byte order and the little-endian stores. The tests
// share only this constant, so they can run in any order.
constexpr std::uint64_t kMax = ~std::uint64_t{0};

TEST(PortableMath, WideProductsOfEdgeValues) {
    struct Case {
        std::uint64_t a, b, high, low;
    };
    // The largest product, kMax * kMax, is 2^128 - 2^65 + 1, so its high word is 2^64 - 2 and its
    // low word 1.
    const Case cases[] = {
        {0, 0, 0, 0},
        {kMax, 0, 0, 0},
        {1, kMax, 0, kMax},
        {kMax, kMax, 0xFFFFFFFFFFFFFFFEULL, 1},
        {1ULL << 32, 1ULL << 32, 1, 0},
        {1ULL << 63, 2, 1, 0},
        {0xFFFFFFFFULL, 0xFFFFFFFFULL, 0, 0xFFFFFFFE00000001ULL},
        // A fraction of 1 - 2^-64 in millionths: 999999.99... with its rest.
        {kMax, 1000000, 999999, 0xFFFFFFFFFFF0BDC0ULL},
        {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0x0121FA00AD77D742ULL,
         0x2236D88FE5618CF0ULL},
    };
    for (const Case& c : cases) {
        for (const Product128 p : {multiplyWide(c.a, c.b), fallback::multiplyWide(c.a, c.b),
                                   fallback::multiplyWide(c.b, c.a)}) {
            EXPECT_EQ(p.high, c.high) << std::hex << c.a << " * " << c.b;
            EXPECT_EQ(p.low, c.low) << std::hex << c.a << " * " << c.b;
        }
    }
}

TEST(PortableMath, WideProductsAgreeOnRandomWords) {
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937_64 random(18);
    for (int i = 0; i < test::samples(200000); ++i) {
        // Words of every length, so that carries out of the middle sum occur.
        const std::uint64_t a = random() >> (random() % 64);
        // The remainder keeps the shift within 0 to 63; shifting a 64-bit word by 64 would be
        // undefined.
        const std::uint64_t b = random() >> (random() % 64);
        const Product128 fast = multiplyWide(a, b);
        const Product128 plain = fallback::multiplyWide(a, b);
        ASSERT_EQ(fast.high, plain.high) << std::hex << a << " * " << b;
        ASSERT_EQ(fast.low, plain.low) << std::hex << a << " * " << b;
        // Unsigned multiplication wraps modulo 2^64, which is exactly the low word, so two forms
        // that agree on a wrong one still fail.
        ASSERT_EQ(plain.low, a * b);
    }
}

TEST(PortableMath, BitLengthsAtEveryPowerOfTwo) {
    EXPECT_EQ(fallback::bitLength(0), 0u);
    for (unsigned k = 0; k < 64; ++k) {
        const std::uint64_t power = std::uint64_t{1} << k;
        // For k = 3 these are 8, 15 and 9, all four bits long, while 7 below has three.
        for (const std::uint64_t value : {power, power | (power - 1), power | 1}) {
            EXPECT_EQ(bitLength(value), k + 1) << std::hex << value;
            EXPECT_EQ(fallback::bitLength(value), k + 1) << std::hex << value;
        }
        // At k = 0 power - 1 is zero, which only the plain form is asked about, above.
        if (k > 0) {
            EXPECT_EQ(bitLength(power - 1), k);
            EXPECT_EQ(fallback::bitLength(power - 1), k);
        }
    }
}

TEST(PortableMath, CarriesOfSums) {
    struct Case {
        std::uint64_t a, b;
        bool carries;
    };
    // 2^63 + 2^63 is the first sum past the range; one less gives 2^64 - 1, which still fits.
    const Case cases[] = {
        {0, 0, false},          {kMax, 0, false},         {kMax, 1, true},
        {1ULL << 63, 1ULL << 63, true}, {1ULL << 63, (1ULL << 63) - 1, false},
        {kMax, kMax, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sumCarries(c.a, c.b), c.carries) << std::hex << c.a << " + " << c.b;
        EXPECT_EQ(fallback::sumCarries(c.a, c.b), c.carries) << std::hex << c.a << " + " << c.b;
        EXPECT_EQ(fallback::sumCarries(c.b, c.a), c.carries) << std::hex << c.b << " + " << c.a;
    }
}

TEST(PortableMath, ByteSwaps) {
    EXPECT_EQ(byteSwap64(0x0102030405060708ULL), 0x0807060504030201ULL);
    EXPECT_EQ(fallback::byteSwap64(0x0102030405060708ULL), 0x0807060504030201ULL);
    // Set bits at both ends and zeros between show a stray bit from a wrong shift or mask.
    EXPECT_EQ(fallback::byteSwap64(0x80000000000000FFULL), 0xFF00000000000080ULL);
    EXPECT_EQ(byteSwap32(0x01020304U), 0x04030201U);
    EXPECT_EQ(fallback::byteSwap32(0x01020304U), 0x04030201U);
    EXPECT_EQ(fallback::byteSwap32(0x800000FFU), 0xFF000080U);
}

TEST(ByteOrder, HostOrderAndLittleEndianStores) {
    EXPECT_EQ(hostIsBigEndian(), fallback::hostIsBigEndian());
#ifdef GRIDQUILL_TEST_BIG_ENDIAN
    // Two forms could agree and both be wrong; the macro, where defined, gives an independent
    // answer.
    EXPECT_EQ(hostIsBigEndian(), GRIDQUILL_TEST_BIG_ENDIAN != 0);
#endif
    char bytes[12] = {};
    storeLittleEndian64(bytes, 0x0102030405060708ULL);
    storeLittleEndian32(bytes + 8, 0x0A0B0C0DU);
    // The twelve bytes have no terminating NUL, so both strings are built with an explicit length.
    EXPECT_EQ(std::string(bytes, sizeof bytes),
              std::string("\x08\x07\x06\x05\x04\x03\x02\x01\x0D\x0C\x0B\x0A", 12));
}

}  // namespace
}  // namespace gridquill::portable
