// SPDX-License-Identifier: BSD-3-Clause
// The raw appended block of a grid file: "_", then for each borrowed array
// its byte count as 8 bytes and its values, in the byte order that the file
// declares. The host's values are streamed from its own buffer when the
// file is printed; nothing is copied into the document.
#pragma once

#include <cstdint>
#include <vector>

#include "arrays/data_array.h"
#include "vtk/vtk_file.h"
#include "xml/xml_tree.h"

namespace gridquill::vtk {

// The state of one write, shared by all its pieces.
struct AppendedArrays {
    std::uint64_t appendedOffset = 0;  // bytes after the leading "_"
    std::vector<const arrays::DataArray*> arrays;
};

// Bytes that a borrowed array takes in the block, without its count.
// Throws gridquill::Error when they overflow 64 bits.
std::uint64_t appendedByteCount(const arrays::DataArray& array);

// Appends "AppendedData" as the last child of vtkFile when any array was
// borrowed; does nothing otherwise.
void addAppendedData(xml::XmlDocument& document, xml::XmlNode* vtkFile,
                     const AppendedArrays& appended, ByteOrder byteOrder);

}  // namespace gridquill::vtk
