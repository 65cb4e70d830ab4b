// SPDX-License-Identifier: BSD-3-Clause
// The collection writer: a .pvd file that lists data-set files by time step
// and part.
#pragma once

#include <cstdint>

#include "model/pvd_item.h"
#include "vtk/timestep_texts.h"
#include "xml/xml_tree.h"

namespace gridquill::vtk {

// The operation behind the export of the same name; throws gridquill::Error.
void writePvdFile(const model::PvdItem* const* items, std::uint64_t itemCount,
                  std::uint32_t byteOrder, const char* fileName);

// Builds and checks the whole document without opening any file; the
// benchmarks time it on its own.
xml::XmlNode* buildPvdDocument(xml::XmlDocument& document, const model::PvdItem* const* items,
                               std::uint64_t itemCount, std::uint32_t byteOrder);
void writePvdDocument(const model::PvdItem* const* items, std::uint64_t itemCount,
                      std::uint32_t byteOrder, const char* fileName);
// form is the one chooseTimestepForm gives for the whole collection.
void addDataSet(xml::XmlDocument& document, xml::XmlNode* collection,
                const model::PvdItem& item, TimestepForm form);

}  // namespace gridquill::vtk
