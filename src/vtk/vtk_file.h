// SPDX-License-Identifier: BSD-3-Clause
// The "VTKFile" root that every written file starts with.
#pragma once

#include <cstdint>

#include "xml/xml_tree.h"

namespace gridquill::vtk {

enum class ByteOrder : std::uint32_t { LittleEndian = 0, BigEndian = 1 };

// Throws gridquill::Error("Unknown ByteOrder") for anything but 0 and 1.
ByteOrder checkedByteOrder(std::uint32_t byteOrder);

// Adds "VTKFile" with type, version, byte_order and header_type as the only
// child of an empty document and returns it. Nothing is linked when the
// byte order is unknown.
xml::XmlNode* addVtkFileElement(const char* dataSetType, std::uint32_t byteOrder,
                                xml::XmlDocument& document);

}  // namespace gridquill::vtk
