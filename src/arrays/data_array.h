// SPDX-License-Identifier: BSD-3-Clause
// The data array record: one named array of numbers, held either as its
// text (made at creation) or as a view of the host's buffer (written raw at
// every write).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "arrays/data_types.h"
#include "arrays/text_buffer.h"
#include "gridquill.h"

namespace gridquill::arrays {

// The host's buffer, borrowed: count values (not bytes) of the array's type.
struct BorrowedValues {
    const void* data;
    std::uint64_t count;
};

}  // namespace gridquill::arrays

// The record behind the public handle. Immutable once handed to the host.
struct GqDataArray {
    std::string name;
    std::int32_t type;  // as the host gave it; checked for text arrays only
    gridquill::arrays::DataFormat format;
    std::int32_t attribute;
    std::int32_t numberOfComponents;
    std::variant<gridquill::arrays::TextBuffer, gridquill::arrays::BorrowedValues> payload;
};

namespace gridquill::arrays {

using DataArray = ::GqDataArray;

// The operations behind the exports of the same names: each checks its
// arguments in order, throws gridquill::Error with the first failing
// check's message, and writes *result only on success, as its last step.
void createTextDataArray(const void* data, std::uint64_t size, const char* name,
                         std::int32_t type, std::int32_t attribute,
                         std::int32_t numberOfComponents, DataArray** result);
void createAppendedDataArray(const void* data, std::uint64_t size, const char* name,
                             std::int32_t type, std::int32_t attribute,
                             std::int32_t numberOfComponents, DataArray** result);
void deleteDataArray(DataArray* array) noexcept;

}  // namespace gridquill::arrays
