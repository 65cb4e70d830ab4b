// SPDX-License-Identifier: BSD-3-Clause
// Encodes host values as the text of a text data array: each value's text,
// separated by single spaces, on one line.
#pragma once

#include <cstdint>

#include "arrays/text_buffer.h"

namespace gridquill::arrays {

// Whether size values of type (a valid DataType) can be encoded at all: the
// text's worst case must be addressable.
bool textFits(std::uint64_t size, std::int32_t type) noexcept;

// One pass into one buffer that starts at the shortest text the values can
// have and grows in small steps, so that it never holds much more than the
// text; a tail of more than a step is given back at the end. The buffer is
// one the thread kept from an earlier text where it has one large enough.
// type must be a valid DataType and size > 0.
TextBuffer encodeText(const void* data, std::uint64_t size, std::int32_t type);

}  // namespace gridquill::arrays
