// SPDX-License-Identifier: BSD-3-Clause
// Data arrays made through the C interface: checks and their order, the
// record each create call makes, and the text of every value type.
#include "arrays/data_array.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "gridquill.h"
#include "support/last_error.h"

using gridquill::arrays::BorrowedValues;
using gridquill::arrays::DataFormat;
using gridquill::arrays::TextBuffer;
using gridquill::testing::lastError;

namespace {

// Drives the C create calls and then looks straight into the records they return. A text array
// already holds its finished characters in a TextBuffer, so the tests compare that text with
// literals or with snprintf; an appended array holds only the host's pointer and count, so the
// tests compare those. Failures are recognised by the message lastError returns, which has to be
// read before another call succeeds and clears it. The odd address here is a sentinel that is
// compared but not meant to be dereferenced: a handle still equal to it after a call was not
// written.
GqDataArray* const kUntouched = reinterpret_cast<GqDataArray*>(0x5eed);

// Works for text arrays only: std::get throws std::bad_variant_access when the payload holds
// BorrowedValues. The string is built from pointer and length, so it needs no terminator and
// outlives the array.
std::string textOf(const GqDataArray* array) {
    const auto& text = std::get<TextBuffer>(array->payload);
    return std::string(text.data(), text.size());
}

// The values travel as an untyped pointer with a count of elements, so T must have the width and
// kind that type names; nothing here checks that they agree. A failed creation comes back as
// "failed: " plus the message, so the caller's comparison prints the reason.
template <class T>
std::string encode(const std::vector<T>& values, std::int32_t type) {
    GqDataArray* array = nullptr;
    if (!createTextDataArray(values.data(), values.size(), "v", type, 0, 1, &array)) {
        return "failed: " + lastError();
    }
    // Copied before the delete, because the buffer belongs to the array.
    std::string text = textOf(array);
    deleteDataArray(array);
    return text;
}

using Create = bool (*)(const void*, uint64_t, const char*, int32_t, int32_t, int32_t,
                        GqDataArray**);

// One set of arguments with what each of the two create calls answers to it. The flags select null
// for a pointer argument; size and type are passed as they stand.
struct FailureCase {
    const char* what;
    bool nullData;
    uint64_t size;
    bool nullName;
    int32_t type;
    bool nullResult;
    const char* textMessage;      // from createTextDataArray
    const char* appendedMessage;  // from createAppendedDataArray; nullptr: succeeds
};

// Rows with several faults pin the order of the checks, since only the first fault found is
// reported. For text the order is data, size, type, name, result; for appended arrays it is data,
// size, name, result, with no check of the type. Type -1 with a null name shows the difference:
// text complains about the type, appended about the name. The UINT64_MAX row passes a buffer of
// three values, so neither call may read by that count before deciding.
const FailureCase kFailures[] = {
    {"null data, zero size", true, 0, false, 9, false, "createTextDataArray: Null data is given",
     "createAppendedDataArray: Null data is given"},
    {"null data, everything else wrong", true, 3, true, 10, true,
     "createTextDataArray: Null data is given", "createAppendedDataArray: Null data is given"},
    {"zero size before type and name", false, 0, true, 10, true,
     "createTextDataArray: Given data has zero size",
     "createAppendedDataArray: Given data has zero size"},
    {"type 10", false, 3, false, 10, false, "Unknown DataType", nullptr},
    {"type -1, before a null name", false, 3, true, -1, true, "Unknown DataType",
     "createAppendedDataArray: Null name is given"},
    {"null name before null result", false, 3, true, 9, true,
     "createTextDataArray: Null name is given", "createAppendedDataArray: Null name is given"},
    {"null result", false, 3, false, 9, true, "createTextDataArray: result pointer is null",
     "createAppendedDataArray: result pointer is null"},
    {"size too large for memory, no value read", false, UINT64_MAX, false, 9, false,
     "createTextDataArray: Given data is too large", nullptr},
};

TEST(DataArrayCreate, FailuresInCheckOrderLeaveTheHandleUntouched) {
    const double values[3] = {1, 2, 3};
    for (const FailureCase& c : kFailures) {
        for (const bool text : {true, false}) {
            const Create create = text ? createTextDataArray : createAppendedDataArray;
            const char* expected = text ? c.textMessage : c.appendedMessage;
            GqDataArray* handle = kUntouched;
            const bool ok = create(c.nullData ? nullptr : values, c.size,
                                   c.nullName ? nullptr : "name", c.type, 1, 3,
                                   c.nullResult ? nullptr : &handle);
            const char* kind = text ? "text: " : "appended: ";
            // Success is expected here, so the sentinel must have been replaced by a real handle,
            // which this loop then owns and deletes.
            if (expected == nullptr) {
                EXPECT_TRUE(ok) << kind << c.what << ": " << lastError();
                EXPECT_NE(handle, kUntouched);
                deleteDataArray(handle);
                continue;
            }
            EXPECT_FALSE(ok) << kind << c.what;
            EXPECT_EQ(lastError(), expected) << kind << c.what;
            // In rows with a null result the handle was not passed at all, so this says something
            // only about the others.
            EXPECT_EQ(handle, kUntouched) << kind << c.what;
        }
    }
}

TEST(DataArrayCreate, TextRecordHoldsCopiesOnly) {
    std::vector<int32_t> values = {7, 8};
    char name[] = "pressure";
    GqDataArray* array = nullptr;
    // The negative attribute and component count are accepted and must come back unchanged below.
    ASSERT_TRUE(createTextDataArray(values.data(), 2, name, GQ_DATA_TYPE_INT32, -3, -1, &array));
    values.assign({0, 0});
    // sizeof name is 9 with the terminator, so exactly the 8 letters are overwritten and name
    // stays a valid string.
    std::memset(name, 'x', sizeof name - 1);
    EXPECT_EQ(array->name, "pressure");
    EXPECT_EQ(array->type, GQ_DATA_TYPE_INT32);
    EXPECT_EQ(array->format, DataFormat::Ascii);
    EXPECT_EQ(array->attribute, -3);
    EXPECT_EQ(array->numberOfComponents, -1);
    EXPECT_EQ(textOf(array), "7 8");
    EXPECT_TRUE(deleteDataArray(array));
}

TEST(DataArrayCreate, AppendedRecordBorrowsTheBuffer) {
    const uint8_t values[3] = {1, 2, 3};
    GqDataArray* array = nullptr;
    // An empty name is valid; only a null one is refused.
    ASSERT_TRUE(createAppendedDataArray(values, 3, "", 12, 7, 0, &array));
    EXPECT_EQ(array->name, "");
    EXPECT_EQ(array->type, 12);  // checked only when written
    EXPECT_EQ(array->format, DataFormat::Appended);
    EXPECT_EQ(array->attribute, 7);
    EXPECT_EQ(array->numberOfComponents, 0);
    const auto& borrowed = std::get<BorrowedValues>(array->payload);
    // Compares addresses, not contents: the record must point at the host's own buffer.
    EXPECT_EQ(borrowed.data, values);
    EXPECT_EQ(borrowed.count, 3u);
    EXPECT_TRUE(deleteDataArray(array));
    EXPECT_EQ(values[2], 3);  // the host's buffer is left alone
}

TEST(DataArrayText, EachTypeIncludingItsExtremes) {
    using L8 = std::numeric_limits<int8_t>;
    using L16 = std::numeric_limits<int16_t>;
    using L32 = std::numeric_limits<int32_t>;
    using L64 = std::numeric_limits<int64_t>;
    EXPECT_EQ(encode<int32_t>({1, -2, 3}, GQ_DATA_TYPE_INT32), "1 -2 3");
    EXPECT_EQ(encode<int8_t>({L8::min(), -1, 0, L8::max()}, GQ_DATA_TYPE_INT8), "-128 -1 0 127");
    // One-byte values are printed as numbers: 65 must not turn into the character "A".
    EXPECT_EQ(encode<uint8_t>({65}, GQ_DATA_TYPE_UINT8), "65");
    EXPECT_EQ(encode<uint8_t>({0, 255}, GQ_DATA_TYPE_UINT8), "0 255");
    EXPECT_EQ(encode<int16_t>({L16::min(), L16::max()}, GQ_DATA_TYPE_INT16), "-32768 32767");
    EXPECT_EQ(encode<uint16_t>({0, 65535}, GQ_DATA_TYPE_UINT16), "0 65535");
    EXPECT_EQ(encode<int32_t>({L32::min(), L32::max()}, GQ_DATA_TYPE_INT32),
              "-2147483648 2147483647");
    EXPECT_EQ(encode<uint32_t>({4294967295u, 10}, GQ_DATA_TYPE_UINT32), "4294967295 10");
    EXPECT_EQ(encode<int64_t>({L64::min(), L64::max()}, GQ_DATA_TYPE_INT64),
              "-9223372036854775808 9223372036854775807");
    EXPECT_EQ(encode<uint64_t>({18446744073709551615u, 0}, GQ_DATA_TYPE_UINT64),
              "18446744073709551615 0");
    EXPECT_EQ(encode<float>({0.5f, -2.5f}, GQ_DATA_TYPE_FLOAT32), "0.500000 -2.500000");
    EXPECT_EQ(encode<float>({0.1f, 1.1f, 1e10f}, GQ_DATA_TYPE_FLOAT32),
              "0.100000 1.100000 10000000000.000000");
    // A negative value that rounds to zero keeps its sign, as does negative zero itself.
    EXPECT_EQ(encode<double>({1.0 / 3, 2.0000005, 1e-7, -1e-7, -0.0}, GQ_DATA_TYPE_FLOAT64),
              "0.333333 2.000001 0.000000 -0.000000 -0.000000");
    EXPECT_EQ(encode<double>({INFINITY, -INFINITY, NAN}, GQ_DATA_TYPE_FLOAT64), "inf -inf nan");
}

TEST(DataArrayText, ValuesAreNotGroupedIntoTuples) {
    const double six[6] = {1, 2, 3, 4, 5, 6};
    // Five values do not fill tuples of three components, yet the call must succeed and write them
    // all with single spaces.
    for (const uint64_t size : {6u, 5u}) {
        GqDataArray* array = nullptr;
        ASSERT_TRUE(createTextDataArray(six, size, "v", GQ_DATA_TYPE_FLOAT64, 2, 3, &array));
        EXPECT_EQ(textOf(array), size == 6 ? "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000"
                                           : "1.000000 2.000000 3.000000 4.000000 5.000000");
        deleteDataArray(array);
    }
}

// Values far outside the common range take up to 317 characters each; the
// text grows as they come and must still match printf exactly.
TEST(DataArrayText, WideValuesGrowTheText) {
    std::vector<double> values;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        // Mixes three widths: i = 0 gives -DBL_MAX with 317 characters (sign, 309 digits, point,
        // six decimals), i = 1 gives 1e15, and i = 2 gives 0.5 with 8 characters.
        const double v = (i % 3 == 0) ? -DBL_MAX / (i + 1) : (i % 3 == 1 ? 1e15 * i : 0.25 * i);
        values.push_back(v);
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%f", v);
        // The space goes before every value but the first, so the text has none at its end.
        expected += (i ? " " : "") + std::string(buffer);
    }
    EXPECT_EQ(encode(values, GQ_DATA_TYPE_FLOAT64), expected);
}

// Arrays of more than a few ten thousand values start with room for their
// shortest text and grow as longer values come; each type's widest values,
// in blocks of narrow and wide ones, must still give printf's text exactly.
template <class T>
std::string printed(T value) {
    char buffer[400];
    // Each kind is widened to the one type its format expects, which also makes the one-byte types
    // print as numbers.
    if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    } else if constexpr (std::is_signed_v<T>) {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    }
    return buffer;
}

// count values: runs of narrow ones (0) and of the widest (wide), the wide
// runs growing, so that the text grows early, late and in between.
template <class T>
void expectGrownText(std::int32_t type, std::size_t count, T wide) {
    SCOPED_TRACE(type);
    std::vector<T> values;
    std::string expected;
    // Run r has 1000 * r values, odd runs wide and even ones zero: 1000 wide, 2000 zeros, 3000
    // wide and so on. With a count of 70000, eleven full runs give 66000 values and the twelfth
    // stops after 4000 zeros.
    for (std::size_t run = 1; values.size() < count; ++run) {
        for (std::size_t i = 0; i < 1000 * run && values.size() < count; ++i) {
            values.push_back(run % 2 ? wide : T(0));
        }
    }
    // Only two different values occur, so each is printed once and its text reused. The loop tells
    // them apart by comparing with zero, so wide must not be zero.
    std::string wideText = printed(wide), narrowText = printed(T(0));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) expected += ' ';
        expected += values[i] == T(0) ? narrowText : wideText;
    }
    EXPECT_EQ(encode(values, type), expected);
}

TEST(DataArrayText, LongTextsGrowToExactlyPrintfsText) {
    // Each count is past the point from which the buffer starts short.
    expectGrownText<std::int8_t>(GQ_DATA_TYPE_INT8, 400000, INT8_MIN);
    expectGrownText<std::uint8_t>(GQ_DATA_TYPE_UINT8, 600000, UINT8_MAX);
    expectGrownText<std::int16_t>(GQ_DATA_TYPE_INT16, 250000, INT16_MIN);
    expectGrownText<std::uint16_t>(GQ_DATA_TYPE_UINT16, 300000, UINT16_MAX);
    expectGrownText<std::int32_t>(GQ_DATA_TYPE_INT32, 120000, INT32_MIN);
    expectGrownText<std::uint32_t>(GQ_DATA_TYPE_UINT32, 130000, UINT32_MAX);
    expectGrownText<std::int64_t>(GQ_DATA_TYPE_INT64, 70000, INT64_MIN);
    expectGrownText<std::uint64_t>(GQ_DATA_TYPE_UINT64, 70000, UINT64_MAX);
    expectGrownText<float>(GQ_DATA_TYPE_FLOAT32, 70000, -FLT_MAX);
    // The quarter is exact in a double of this size, giving "-10000000000000.250000", 22
    // characters: a moderate width beside the extreme one that follows.
    expectGrownText<double>(GQ_DATA_TYPE_FLOAT64, 70000, -1e13 - 0.25);
    // The odd runs hold 36000 of the 70000 values, each 317 characters long, so this text passes
    // 11 million characters.
    expectGrownText<double>(GQ_DATA_TYPE_FLOAT64, 70000, -DBL_MAX);
}

}  // namespace
