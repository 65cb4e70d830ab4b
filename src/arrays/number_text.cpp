#include "arrays/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace gridquill::arrays {

char* writeUnsigned(char* out, std::uint64_t value) noexcept {
    return std::to_chars(out, out + kMaxIntegerChars, value).ptr;
}

char* writeSigned(char* out, std::int64_t value) noexcept {
    return std::to_chars(out, out + kMaxIntegerChars, value).ptr;
}

char* writeFixed(char* out, double value) noexcept {
    if (!std::isfinite(value)) {
        if (std::signbit(value)) *out++ = '-';
        std::memcpy(out, std::isnan(value) ? "nan" : "inf", 3);
        return out + 3;
    }
    return std::to_chars(out, out + kMaxFixedChars, value, std::chars_format::fixed, 6).ptr;
}

}  // namespace gridquill::arrays
