// SPDX-License-Identifier: BSD-3-Clause
#include "vtk/appended_block.h"

#include <variant>

#include "arrays/data_types.h"
#include "common/byte_order.h"
#include "common/error.h"
#include "vtk/node_texts.h"

namespace gridquill::vtk {
namespace {

// Turns the arrays queued during the build into one "AppendedData" element made of runs, small
// pointers to bytes that are printed later. For each array, addAppendedData takes the size from
// appendedByteCount, has storeCount write it into arena memory, and adds a run that points at the
// borrowed values. The arrays must come in the order in which their offsets were given out.
void storeCount(unsigned char* at, std::uint64_t count, bool bigEndian) noexcept {
    for (int i = 0; i < 8; ++i) {
        // A count of 258 ends in the bytes 1, 2 when bigEndian is set and starts with 2, 1
        // otherwise.
        const int shift = bigEndian ? 8 * (7 - i) : 8 * i;
        at[i] = static_cast<unsigned char>(count >> shift);
    }
}

}  // namespace

std::uint64_t appendedByteCount(const arrays::DataArray& array) {
    const auto& values = std::get<arrays::BorrowedValues>(array.payload);
    const std::uint64_t width = arrays::dataTypeSize(array.type);
    // Dividing keeps the test itself from wrapping: at width 8, a count of 2^61 - 1 passes and
    // 2^61 is refused.
    if (values.count > UINT64_MAX / width) {
        throw Error("AddDataArray: appended data is larger than 64-bit offsets can address");
    }
    return values.count * width;
}

void addAppendedData(xml::XmlDocument& document, xml::XmlNode* vtkFile,
                     const AppendedArrays& appended, ByteOrder byteOrder) {
    if (appended.arrays.empty()) return;
    xml::XmlArena& arena = document.arena;
    const bool bigEndian = byteOrder == ByteOrder::BigEndian;
    const bool swapValues = bigEndian != portable::hostIsBigEndian();

    // One run for "_" and two per array, so three arrays take 7.
    const std::uint64_t runCount = 1 + 2 * appended.arrays.size();
    auto* runs = static_cast<xml::XmlRun*>(arena.allocate(runCount * sizeof(xml::XmlRun)));
    xml::XmlRun* run = runs;
    *run++ = xml::XmlRun{"_", 1, 0};
    for (const arrays::DataArray* array : appended.arrays) {
        const std::uint64_t byteCount = appendedByteCount(*array);
        auto* count = static_cast<unsigned char*>(arena.allocate(8));
        storeCount(count, byteCount, bigEndian);
        *run++ = xml::XmlRun{count, 8, 0};
        const auto& values = std::get<arrays::BorrowedValues>(array->payload);
        // Width 0 marks bytes to print unswapped.
        const std::uint32_t width = swapValues ? arrays::dataTypeSize(array->type) : 0;
        *run++ = xml::XmlRun{values.data, byteCount, width};
    }

    xml::XmlNode* block =
        xml::newNode(arena, xml::XmlNodeType::Element, "AppendedData", nullptr, 0, 0);
    xml::setValueRuns(block, runs, runCount);
    addReferencedAttribute(arena, block, "encoding", "raw");
    xml::appendChild(vtkFile, block);
}

}  // namespace gridquill::vtk
