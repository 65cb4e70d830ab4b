// SPDX-License-Identifier: BSD-3-Clause
// Number texts compared with the C library: every fixed text must be the one
// snprintf("%f") prints in the C locale, every integer the one of "%lld" or
// "%llu", byte for byte.
#include "arrays/number_text.h"

#include <gtest/gtest.h>

#include "support/samples.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

using gridquill::arrays::kMaxFixedChars;
using gridquill::arrays::kMaxIntegerChars;
using gridquill::arrays::writeFixed;
using gridquill::arrays::writeSigned;
using gridquill::arrays::writeUnsigned;
using gridquill::test::samples;

namespace {

// A SplitMix64 generator: a 64-bit counter whose value is scrambled on the way out. The stream
// depends on the seed alone, so a failure that reports its seed and position can be replayed on
// any platform, which the distributions of <random> would not guarantee.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        // Unsigned arithmetic wraps, which is wanted here. The step is odd, so the counter takes
        // all 2^64 values before it repeats.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
    std::uint64_t state_;
};

// Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
// aliasing rules. Any pattern is accepted, infinities and NaNs included.
double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of fromBits. FixedComparison prints this pattern because a decimal text would not
// tell neighbouring doubles apart.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Each finite float is exactly representable as a double, so widening changes no value; it only
// leaves the low fraction bits zero.
double widenedFloat(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return static_cast<double>(value);
}

// Moves value by the given number of neighbouring doubles, upwards for positive ulps and downwards
// for negative ones, and leaves it alone for 0. The direction is numeric, so a positive step on a
// negative value brings it closer to zero.
double stepped(double value, int ulps) {
    const double toward = ulps < 0 ? -HUGE_VAL : HUGE_VAL;
    for (int i = 0; i < std::abs(ulps); ++i) value = std::nextafter(value, toward);
    return value;
}

// The buffers are exactly as large as the header promises, so that a text
// running past the bound is caught by the address sanitizer.
std::string fixedText(double value) {
    char text[kMaxFixedChars];
    // The length comes from the returned end pointer, so the test does not depend on a terminating
    // zero.
    const char* end = writeFixed(text, value);
    return std::string(text, static_cast<std::size_t>(end - text));
}

// The reference text. It follows the LC_NUMERIC locale in force, which the decimal point test
// relies on; the other comparisons expect a point and therefore the C locale.
std::string printfFixed(double value) {
    // The longest text is that of -DBL_MAX: a sign, 309 digits, the point and six decimals make
    // 317 characters, plus the terminator.
    char text[400];
#if defined(_WIN32)
    // The C library of Windows drops the sign of a NaN; the text keeps the
    // "-nan" of glibc, so that files are the same everywhere.
    if (std::isnan(value) && std::signbit(value)) return "-nan";
#endif
    const int length = std::snprintf(text, sizeof text, "%f", value);
    return std::string(text, static_cast<std::size_t>(length));
}

// Feeds values to writeFixed and snprintf and reports the first few
// differences with enough to replay them: the seed, the position in the
// stream and the bit pattern.
class FixedComparison {
public:
    explicit FixedComparison(std::uint64_t seed) : seed_(seed) {}

    // The destructor reports the result, so a copy would report the same mismatches a second time.
    FixedComparison(const FixedComparison&) = delete;
    FixedComparison& operator=(const FixedComparison&) = delete;

    // The verdict falls when the object leaves the test's scope. It covers every mismatch, also
    // those past the tenth that check() no longer prints one by one.
    ~FixedComparison() {
        ::testing::Test::RecordProperty("compared", std::to_string(count_));
        EXPECT_EQ(mismatches_, 0u) << "of " << count_ << " values, seed " << seed_;
    }

    void check(double value) {
        char ours[kMaxFixedChars];
        char theirs[400];
        const char* end = writeFixed(ours, value);
        const std::string reference = printfFixed(value);
        std::memcpy(theirs, reference.c_str(), reference.size() + 1);
        const int length = static_cast<int>(reference.size());
        const auto ourLength = static_cast<std::size_t>(end - ours);
        // The lengths are compared first, so memcmp runs only when both texts have ourLength
        // bytes.
        if (ourLength != static_cast<std::size_t>(length) ||
            std::memcmp(ours, theirs, ourLength) != 0) {
            // A systematic error would otherwise flood the log with one message per value; the
            // counter still goes on.
            if (++mismatches_ <= 10) {
                char bits[32];
                std::snprintf(bits, sizeof bits, "0x%016llx",
                              static_cast<unsigned long long>(bitsOf(value)));
                ADD_FAILURE() << "seed " << seed_ << ", value #" << count_ << ", bits " << bits
                              << ": wrote \"" << std::string(ours, ourLength)
                              << "\", printf \"" << theirs << "\"";
            }
        }
        // Counted after the report, so the position in a message starts at zero.
        ++count_;
    }

    // Negation flips the sign bit also for zero, so 0.0 is followed by -0.0. Each call advances
    // the position by two, which matters when a reported position is traced back to the loop.
    void checkBothSigns(double value) {
        check(value);
        check(-value);
    }

private:
    std::uint64_t seed_;
    std::uint64_t count_ = 0;
    std::uint64_t mismatches_ = 0;
};

struct FixedCase {
    double value;
    const char* text;
};

// Both the writer and snprintf are held against the literal. If only the second expectation fails,
// the C library disagrees with the table; if both fail, the literal itself is suspect.
void expectFixedTexts(const FixedCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(printfFixed(cases[i].value));
        EXPECT_EQ(fixedText(cases[i].value), cases[i].text);
        EXPECT_EQ(printfFixed(cases[i].value), cases[i].text);
    }
}

// Negative values that round to zero keep their sign, as -1e-7 shows. The decimal 2.0000005 is no
// exact tie in binary: its nearest double lies above the half, hence 2.000001.
TEST(NumberTextFixed, WidenedFloatsAndDoublesGiveTheirSixDecimals) {
    const FixedCase cases[] = {
        {static_cast<double>(0.5f), "0.500000"},
        {static_cast<double>(-2.5f), "-2.500000"},
        {static_cast<double>(0.1f), "0.100000"},
        {static_cast<double>(1.1f), "1.100000"},
        {static_cast<double>(1e10f), "10000000000.000000"},
        {1.0 / 3.0, "0.333333"},
        {2.0000005, "2.000001"},
        {1e-7, "0.000000"},
        {-1e-7, "-0.000000"},
        {0.1, "0.100000"},
        {-123.456, "-123.456000"},
    };
    expectFixedTexts(cases, std::size(cases));
}

// The digits come from the exact binary value, not from the shortest decimal that names it: 1e23
// is stored slightly below 10^23 and prints as 99999999999999991611392. Likewise
// 0x1.fffffffffffffp+43 is 2^44 - 2^-9, which ends in .998046875 and rounds to .998047.
TEST(NumberTextFixed, RoundsTheExactBinaryValueHalfToEven) {
    const FixedCase cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        // 2^-7 is 7812.5 millionths exactly: the tie goes to the even 7812,
        // 3 * 2^-7 to the even 23438.
        {0.0078125, "0.007812"},
        {0.0234375, "0.023438"},
        {-0.0078125, "-0.007812"},
        {123456.0078125, "123456.007812"},
        // The double nearest 5e-7 lies just below the tie, the next one up
        // just above it.
        {5e-7, "0.000000"},
        {-5e-7, "-0.000000"},
        {0x1.0c6f7a0b5ed8ep-21, "0.000001"},
        // Rounding up carries into the integer part, or not, by the last bits.
        {0.9999995, "1.000000"},
        {999.9999995, "999.999999"},
        {4503599627370495.5, "4503599627370495.500000"},
        {0x1.fffffffffffffp+43, "17592186044415.998047"},
        {9007199254740991.0, "9007199254740991.000000"},
        {0x1.fffffffffffffp+63, "18446744073709549568.000000"},
        {0x1p+64, "18446744073709551616.000000"},
        {0x1.0000000000001p+64, "18446744073709555712.000000"},
        {1e22, "10000000000000000000000.000000"},
        {1e23, "99999999999999991611392.000000"},
        {-DBL_MAX,
         "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876"
         "05895586327668781715404589535143824642343213268894641827684675467035375169860499105"
         "76551282076245490090389328944075868508455133942304583236903222948165808559332123348"
         "274797826204144723168738177180919299881250404026184124858368.000000"},
        {DBL_MIN, "0.000000"},
        {std::numeric_limits<double>::denorm_min(), "0.000000"},
        {-std::numeric_limits<double>::denorm_min(), "-0.000000"},
    };
    expectFixedTexts(cases, std::size(cases));
}

// An exponent of all ones with a nonzero fraction is a NaN, whatever the fraction holds; the text
// shows only its sign, not its payload. The last two cases take the same kinds of value through
// the widening from float.
TEST(NumberTextFixed, NonFiniteValuesKeepTheSignBit) {
    const FixedCase cases[] = {
        {HUGE_VAL, "inf"},
        {-HUGE_VAL, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
        {fromBits(0x7FF0000000000001ULL), "nan"},
        {fromBits(0xFFF0000000000001ULL), "-nan"},
        {fromBits(0x7FFFFFFFFFFFFFFFULL), "nan"},
        {widenedFloat(0xFF800000u), "-inf"},
        {widenedFloat(0xFFC00000u), "-nan"},
    };
    expectFixedTexts(cases, std::size(cases));
}

// Random bits spread the exponents evenly, so nearly half of the values round to zero, most others
// have long integer parts, and about one in 2048 is an infinity or a NaN. Magnitudes between a
// millionth and 2^64 are only about four percent, which is why the next but one test aims at them.
TEST(NumberTextFixed, MatchesPrintfOnRandomDoubleBitPatterns) {
    constexpr std::uint64_t seed = 0x6772696471756C6CULL;
    SplitMix64 random(seed);
    FixedComparison comparison(seed);
    for (int i = 0; i < samples(1000000); ++i) comparison.check(fromBits(random.next()));
}

TEST(NumberTextFixed, MatchesPrintfOnRandomWidenedFloatBitPatterns) {
    constexpr std::uint64_t seed = 0x466C6F6174333221ULL;
    SplitMix64 random(seed);
    FixedComparison comparison(seed);
    for (int i = 0; i < samples(500000); ++i) {
        // One draw supplies two floats, its low and its high half, so the comparison counts twice
        // as many values as the loop has rounds.
        const std::uint64_t bits = random.next();
        comparison.check(widenedFloat(static_cast<std::uint32_t>(bits)));
        comparison.check(widenedFloat(static_cast<std::uint32_t>(bits >> 32)));
    }
}

// Mesh coordinates, and random mantissas over binary exponents from values
// that round to zero up to values past 2^64, where the integer part no
// longer fits in 64 bits.
TEST(NumberTextFixed, MatchesPrintfOnCoordinatesAndAcrossTheFastRange) {
    constexpr std::uint64_t seed = 0x436F6F7264733130ULL;
    SplitMix64 random(seed);
    FixedComparison comparison(seed);
    for (int i = 0; i < samples(300000); ++i) comparison.check(2000.0 * random.unit() - 1000.0);
    for (int i = 0; i < samples(300000); ++i) {
        const std::uint64_t bits = random.next();
        // Exponents run from -80 to 69: bits % 150 gives 0 to 149. The sign below comes from bit
        // 63 of the same draw.
        const int exponent = static_cast<int>(bits % 150) - 80;
        comparison.check(std::ldexp(1.0 + random.unit(), exponent) * ((bits >> 63) ? -1.0 : 1.0));
    }
}

// The smallest, largest and a few random mantissas of every binary
// exponent: subnormals, the last exponent that still rounds to zero, the
// change to wider arithmetic, 2^64 and everything up to the largest double.
TEST(NumberTextFixed, MatchesPrintfAtTheEdgesOfEveryBinade) {
    constexpr std::uint64_t seed = 0x42696E6164657321ULL;
    SplitMix64 random(seed);
    FixedComparison comparison(seed);
    constexpr std::uint64_t fractionMask = (1ULL << 52) - 1;
    // Stops before 0x7FF, the exponent of infinities and NaNs. Exponent 0 covers zero and the
    // subnormals. With nine fractions and two signs for each of 2047 exponents, 36846 values are
    // compared.
    for (std::uint64_t exponent = 0; exponent < 0x7FF; ++exponent) {
        const std::uint64_t fractions[] = {
            0, 1, 2, fractionMask, fractionMask - 1, 1ULL << 51,
            random.next() & fractionMask, random.next() & fractionMask,
            random.next() & (fractionMask >> 20),  // few low bits set
        };
        for (std::uint64_t fraction : fractions) {
            comparison.checkBothSigns(fromBits((exponent << 52) | fraction));
        }
    }
}

TEST(NumberTextFixed, MatchesPrintfNearPowersOfTen) {
    // Nothing is random here; the 0 only fills the seed in the messages.
    FixedComparison comparison(0);
    for (int power = -7; power <= 22; ++power) {
        char literal[16];
        std::snprintf(literal, sizeof literal, "1e%d", power);
        // strtod gives the double nearest to the power of ten, and the text has no decimal point
        // that a locale could change. Up to 1e22 the nonnegative powers are exact doubles, so the
        // steps below also visit the values just under a change in the number of digits.
        const double value = std::strtod(literal, nullptr);
        for (int ulps = -4; ulps <= 4; ++ulps) comparison.checkBothSigns(stepped(value, ulps));
    }
}

// Exact ties are the values with exactly seven fraction bits, n + odd / 128,
// whose millionths end in .5; the decimal next to a tie decides the parity.
TEST(NumberTextFixed, MatchesPrintfOnExactTiesAndTheirNeighbours) {
    constexpr std::uint64_t seed = 0x5469657354696573ULL;
    SplitMix64 random(seed);
    FixedComparison comparison(seed);
    for (int odd = 1; odd < 128; odd += 2) {
        comparison.checkBothSigns(odd / 128.0);
        comparison.checkBothSigns(1.0 + odd / 128.0);
    }
    for (int i = 0; i < samples(50000); ++i) {
        const std::uint64_t bits = random.next();
        const auto integer = static_cast<double>(bits >> (19 + bits % 45));  // below 2^45
        // The sum is exact: an integer below 2^45 and seven fraction bits need at most 52 of the
        // 53 bits of a double. For integer 5 and bits % 64 == 0 the tie is 5.0078125, or 5007812.5
        // millionths, which goes to the even 5.007812. A wider integer could lose the tie to
        // rounding.
        const double tie = integer + static_cast<double>(2 * (bits % 64) + 1) / 128.0;
        for (int ulps = -2; ulps <= 2; ++ulps) comparison.check(stepped(tie, ulps));
    }
}

// Values a few ulps around (j + 1/2) millionths, where the last decimal
// changes, including j + 1/2 = 999999.5 where the integer part changes.
TEST(NumberTextFixed, MatchesPrintfAroundRoundingBoundaries) {
    constexpr std::uint64_t seed = 0x526F756E64696E67ULL;
    SplitMix64 random(seed);
    FixedComparison comparison(seed);
    for (int i = 0; i < samples(40000); ++i) {
        const std::uint64_t bits = random.next();
        // The shift of 30 to 63 varies the size of the integer part and keeps it below 2^34.
        const auto integer = static_cast<double>(bits >> (30 + bits % 34));
        // Every fourth round forces the carry into the integer part: with integer 7 the boundary
        // is 7.9999995, where the text changes from 7.999999 to 8.000000. Random millionths would
        // almost never hit it.
        const auto millionths = (i % 4 == 0) ? 999999.0 : static_cast<double>((bits >> 8) % 1000000);
        // The boundary is usually not a double, so this is the computed value closest by; the
        // three steps to either side reach across the true boundary.
        const double boundary = integer + (millionths + 0.5) / 1e6;
        for (int ulps = -3; ulps <= 3; ++ulps) comparison.checkBothSigns(stepped(boundary, ulps));
    }
}

// Other layers may run under a locale of the host; the point stays ".".
TEST(NumberTextDecimalPoint, IsAFullStopUnderACommaLocale) {
    const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "de_DE",       "fr_FR",      "nl_NL.UTF-8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : names) {
        // setlocale returns null for a locale that is not installed. The decimal point is checked
        // as well, since the name alone does not prove a comma.
        if (std::setlocale(LC_NUMERIC, name) != nullptr &&
            std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        // A candidate that was accepted but had no comma may still be in force; the locale belongs
        // to the whole process and would carry over into later tests.
        std::setlocale(LC_NUMERIC, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // All texts are taken while the comma locale is in force, and compared after the C locale is
    // back. The snprintf text proves that the comma was really active; 1e30 adds a value whose
    // integer part exceeds 64 bits.
    const std::string commaText = printfFixed(-2.5);
    const std::string ours = fixedText(-2.5);
    const std::string large = fixedText(1e30);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(commaText, "-2,500000") << chosen;
    EXPECT_EQ(ours, "-2.500000") << chosen;
    EXPECT_EQ(large, "1000000000000000019884624838656.000000") << chosen;
}

// As in fixedText, the buffer has exactly the promised size and the end pointer gives the length.
std::string signedText(std::int64_t value) {
    char text[kMaxIntegerChars];
    const char* end = writeSigned(text, value);
    return std::string(text, static_cast<std::size_t>(end - text));
}

std::string unsignedText(std::uint64_t value) {
    char text[kMaxIntegerChars];
    const char* end = writeUnsigned(text, value);
    return std::string(text, static_cast<std::size_t>(end - text));
}

std::string printfSigned(std::int64_t value) {
    // The longest texts, those of INT64_MIN and UINT64_MAX, have 20 characters, so 32 leaves room
    // for the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

std::string printfUnsigned(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

// The expected texts are literals, independent of the C library. INT64_MIN matters most: its
// magnitude does not fit in a signed 64-bit integer, so a writer must not simply negate it.
TEST(NumberTextInteger, ExtremesOfEveryWidth) {
    const struct {
        std::int64_t value;
        const char* text;
    } signedCases[] = {
        {0, "0"},
        {-1, "-1"},
        {INT8_MIN, "-128"},
        {INT8_MAX, "127"},
        {INT16_MIN, "-32768"},
        {INT16_MAX, "32767"},
        {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
        {INT64_MIN, "-9223372036854775808"},
        {INT64_MAX, "9223372036854775807"},
    };
    for (const auto& c : signedCases) EXPECT_EQ(signedText(c.value), c.text);

    const struct {
        std::uint64_t value;
        const char* text;
    } unsignedCases[] = {
        {0, "0"},
        {UINT8_MAX, "255"},
        {UINT16_MAX, "65535"},
        {UINT32_MAX, "4294967295"},
        {UINT64_MAX, "18446744073709551615"},
    };
    for (const auto& c : unsignedCases) EXPECT_EQ(unsignedText(c.value), c.text);
}

// Where the number of digits changes: powers of ten and of two, one either side.
TEST(NumberTextInteger, MatchesPrintfAroundPowersOfTenAndTwo) {
    std::uint64_t power = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        // The first round, with power 1, tests 0, 1 and 2.
        for (std::uint64_t value : {power - 1, power, power + 1}) {
            EXPECT_EQ(unsignedText(value), printfUnsigned(value));
            const auto asSigned = static_cast<std::int64_t>(value);  // wraps past 10^18
            EXPECT_EQ(signedText(asSigned), printfSigned(asSigned));
            EXPECT_EQ(signedText(-asSigned), printfSigned(-asSigned));
        }
        // The last power is 10^19; 10^20 would not fit in 64 bits.
        if (digits < 20) power *= 10;
    }
    for (int shift = 0; shift < 64; ++shift) {
        const std::uint64_t value = 1ULL << shift;
        for (std::uint64_t near : {value - 1, value, value + 1}) {
            EXPECT_EQ(unsignedText(near), printfUnsigned(near));
            // Unlike the loop above, this one does not negate: at shift 63 the value converts to
            // INT64_MIN, whose negation would overflow.
            EXPECT_EQ(signedText(static_cast<std::int64_t>(near)),
                      printfSigned(static_cast<std::int64_t>(near)));
        }
    }
}

TEST(NumberTextInteger, MatchesPrintfOnRandomValuesOfEveryLength) {
    constexpr std::uint64_t seed = 0x496E746567657273ULL;
    SplitMix64 random(seed);
    int mismatches = 0;
    for (int i = 0; i < samples(500000) && mismatches < 10; ++i) {
        const std::uint64_t bits = random.next();
        // The random shift spreads the values over all lengths from 1 to 20 digits; unshifted
        // draws would nearly all have 19 or 20.
        const std::uint64_t value = bits >> (random.next() % 64);
        // The complement turns small values into small negative ones: 5 becomes -6. The low bit of
        // the unshifted draw decides, so both signs occur at every length.
        const auto asSigned = static_cast<std::int64_t>((bits & 1) ? ~value : value);
        if (unsignedText(value) != printfUnsigned(value) ||
            signedText(asSigned) != printfSigned(asSigned)) {
            ++mismatches;
            ADD_FAILURE() << "seed " << seed << ", value #" << i << ": " << printfUnsigned(value)
                          << " / " << printfSigned(asSigned) << " wrote " << unsignedText(value)
                          << " / " << signedText(asSigned);
        }
    }
}

}  // namespace
