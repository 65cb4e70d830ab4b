// SPDX-License-Identifier: BSD-3-Clause
#include "arrays/data_array.h"

#include <memory>
#include <utility>

#include "arrays/text_encoding.h"
#include "common/error.h"

namespace gridquill::arrays {

// Builds data array records in two ways. The text form converts the values at once and keeps no
// pointer to them, while the appended form stores only the host's pointer and count, so that
// buffer must outlive every later use of the record's values.
void createTextDataArray(const void* data, std::uint64_t size, const char* name,
                         std::int32_t type, std::int32_t attribute,
                         std::int32_t numberOfComponents, DataArray** result) {
    if (data == nullptr) throw Error("createTextDataArray: Null data is given");
    if (size == 0) throw Error("createTextDataArray: Given data has zero size");
    if (!isDataType(type)) throw Error("Unknown DataType");
    if (name == nullptr) throw Error("createTextDataArray: Null name is given");
    if (result == nullptr) throw Error("createTextDataArray: result pointer is null");
    // Must come after the isDataType check, because textFits uses the type as an index into its
    // table of widths without checking it.
    if (!textFits(size, type)) throw Error("createTextDataArray: Given data is too large");

    // The record is held by a unique_ptr because encodeText can throw std::bad_alloc; the record
    // is then freed and *result stays untouched.
    auto array = std::make_unique<DataArray>(DataArray{
        name, type, DataFormat::Ascii, attribute, numberOfComponents, TextBuffer()});
    array->payload = encodeText(data, size, type);
    *result = array.release();
}

void createAppendedDataArray(const void* data, std::uint64_t size, const char* name,
                             std::int32_t type, std::int32_t attribute,
                             std::int32_t numberOfComponents, DataArray** result) {
    if (data == nullptr) throw Error("createAppendedDataArray: Null data is given");
    if (size == 0) throw Error("createAppendedDataArray: Given data has zero size");
    if (name == nullptr) throw Error("createAppendedDataArray: Null name is given");
    if (result == nullptr) throw Error("createAppendedDataArray: result pointer is null");

    *result = new DataArray{name,      type,
                            DataFormat::Appended, attribute,
                            numberOfComponents,   BorrowedValues{data, size}};
}

// Frees the text that a text array owns but not a borrowed buffer; null does nothing.
void deleteDataArray(DataArray* array) noexcept { delete array; }

}  // namespace gridquill::arrays
