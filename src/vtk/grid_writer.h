// SPDX-License-Identifier: BSD-3-Clause
// The unstructured-grid writer: turns pieces and their data arrays into a
// .vtu document, checks everything while building it, and only then opens
// the file.
#pragma once

#include <cstdint>
#include <vector>

#include "arrays/data_array.h"
#include "model/piece.h"
#include "vtk/appended_block.h"
#include "xml/xml_tree.h"

namespace gridquill::vtk {

// The operation behind the export of the same name; throws gridquill::Error.
void writeVtuFile(const model::Piece* const* pieces, std::uint64_t pieceCount,
                  std::uint32_t byteOrder, const char* fileName);

// Builds and checks the whole document without opening any file; the
// benchmarks time it on its own.
xml::XmlNode* buildVtuDocument(xml::XmlDocument& document, const model::Piece* const* pieces,
                               std::uint64_t pieceCount, std::uint32_t byteOrder);

void writeVtuDocument(const model::Piece* const* pieces, std::uint64_t pieceCount,
                      std::uint32_t byteOrder, const char* fileName);
void addPiece(xml::XmlDocument& document, xml::XmlNode* grid, const model::Piece* piece,
              AppendedArrays& appended);
void addDataArray(xml::XmlDocument& document, xml::XmlNode* parent, const char* arrayName,
                  const arrays::DataArray& array, AppendedArrays& appended);
void addDataSection(xml::XmlDocument& document, xml::XmlNode* piece, const char* sectionName,
                    const std::vector<const arrays::DataArray*>& arrays,
                    AppendedArrays& appended);
// The names of the arrays whose role is attribute, in list order, joined by
// ","; an empty text (size 0) when none has that role. Kept in the arena.
std::string_view joinArrayNames(xml::XmlArena& arena,
                                const std::vector<const arrays::DataArray*>& arrays,
                                std::int32_t attribute);

}  // namespace gridquill::vtk
