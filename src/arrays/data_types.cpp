// SPDX-License-Identifier: BSD-3-Clause
#include "arrays/data_types.h"

#include "common/error.h"

namespace gridquill::arrays {
namespace {

// Looks up names and sizes by using the host's integer as a table index, after one unsigned
// comparison that also catches negatives: -1 becomes 4294967295 and is rejected. The names
// returned view string literals, so they stay valid for the whole run.
struct TypeInfo {
    std::string_view name;
    std::uint32_t size;
};

// Rows must keep the order of DataType, since the value is the index: Float32 is 8 and finds the
// row with size 4.
constexpr TypeInfo kTypes[kDataTypeCount] = {
    {"Int8", 1},  {"UInt8", 1},  {"Int16", 2},   {"UInt16", 2},  {"Int32", 4},
    {"UInt32", 4}, {"Int64", 8}, {"UInt64", 8}, {"Float32", 4}, {"Float64", 8},
};

constexpr std::string_view kFormats[] = {"Ascii", "Binary", "Appended"};
constexpr std::string_view kAttributes[] = {"", "Scalars", "Vectors", "Normals", "Tensors",
                                            "TCoords"};

const TypeInfo& typeInfo(std::int32_t type) {
    if (!isDataType(type)) throw Error("Unknown DataType");
    return kTypes[static_cast<std::uint32_t>(type)];
}

}  // namespace

std::string_view dataTypeName(std::int32_t type) { return typeInfo(type).name; }

std::uint32_t dataTypeSize(std::int32_t type) { return typeInfo(type).size; }

std::string_view dataFormatName(std::int32_t format) {
    const auto index = static_cast<std::uint32_t>(format);
    if (index >= std::size(kFormats)) throw Error("Unknown DataFormat");
    return kFormats[index];
}

std::string_view dataAttributeName(std::int32_t attribute) {
    const auto index = static_cast<std::uint32_t>(attribute);
    // None (0) throws although the table has an entry for it, so a caller must handle it before
    // asking for a name.
    if (index == 0 || index >= std::size(kAttributes)) throw Error("Unknown DataAttribute");
    return kAttributes[index];
}

}  // namespace gridquill::arrays
