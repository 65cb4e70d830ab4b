// SPDX-License-Identifier: BSD-3-Clause
#include "vtk/vtk_file.h"

#include <string_view>

#include "common/error.h"
#include "vtk/node_texts.h"

namespace gridquill::vtk {

// Builds the root element that tells a reader the data-set type, the byte order and the width of
// the counts, checking the caller's raw byte order on the way.
ByteOrder checkedByteOrder(std::uint32_t byteOrder) {
    // Must come before the cast, which accepts any 32-bit value: 2 would pass through and be
    // written as "LittleEndian".
    if (byteOrder > 1) throw Error("Unknown ByteOrder");
    return static_cast<ByteOrder>(byteOrder);
}

xml::XmlNode* addVtkFileElement(const char* dataSetType, std::uint32_t byteOrder,
                                xml::XmlDocument& document) {
    xml::XmlArena& arena = document.arena;
    xml::XmlNode* root = xml::newNode(arena, xml::XmlNodeType::Element, "VTKFile", nullptr, 0, 0);
    addCopiedAttribute(arena, root, "type", dataSetType);
    addReferencedAttribute(arena, root, "version", "1.0");
    const ByteOrder order = checkedByteOrder(byteOrder);
    addCopiedAttribute(arena, root, "byte_order",
                       order == ByteOrder::BigEndian ? "BigEndian" : "LittleEndian");
    // Declares the width of the count that precedes each appended array.
    addReferencedAttribute(arena, root, "header_type", "UInt64");
    xml::appendChild(&document, root);
    return root;
}

}  // namespace gridquill::vtk
