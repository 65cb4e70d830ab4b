// Locale-free number texts: decimal integers and the six-decimal fixed form
// of printf "%f" in the C locale, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gridquill::arrays {

// "-9223372036854775808" and "18446744073709551615" are the longest.
constexpr std::size_t kMaxIntegerChars = 20;
// A sign, 309 integer digits, the point and six decimals.
constexpr std::size_t kMaxFixedChars = 317;

// Each writes the text at out, which has room for the maximum above, and
// returns one past its last character. No terminator is written.
char* writeUnsigned(char* out, std::uint64_t value) noexcept;
char* writeSigned(char* out, std::int64_t value) noexcept;
// What printf("%f", value) prints in the C locale: an optional "-", the
// integer digits, "." and exactly six correctly rounded decimals (ties to
// even on the exact binary value), never an exponent; "inf", "nan" with
// their sign for the non-finite values.
char* writeFixed(char* out, double value) noexcept;

}  // namespace gridquill::arrays
