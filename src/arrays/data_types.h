// SPDX-License-Identifier: BSD-3-Clause
// The enumerations that describe a data array and the words written to
// files for them. Values arrive from the host as plain 32-bit integers, so
// the lookups take integers and reject anything outside their table.
#pragma once

#include <cstdint>
#include <string_view>

namespace gridquill::arrays {

enum class DataType : std::uint32_t {
    Int8 = 0, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64
};
constexpr std::uint32_t kDataTypeCount = 10;

enum class DataFormat : std::uint32_t { Ascii = 0, Binary = 1, Appended = 2 };

enum class DataAttribute : std::uint32_t {
    None = 0, Scalars = 1, Vectors = 2, Normals = 3, Tensors = 4, TCoords = 5
};

constexpr bool isDataType(std::int32_t type) noexcept {
    return static_cast<std::uint32_t>(type) < kDataTypeCount;
}

// Each throws gridquill::Error ("Unknown DataType", "Unknown DataFormat",
// "Unknown DataAttribute") for a value outside its table.
std::string_view dataTypeName(std::int32_t type);
std::uint32_t dataTypeSize(std::int32_t type);
std::string_view dataFormatName(std::int32_t format);
std::string_view dataAttributeName(std::int32_t attribute);

}  // namespace gridquill::arrays
