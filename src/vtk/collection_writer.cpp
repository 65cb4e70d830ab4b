// SPDX-License-Identifier: BSD-3-Clause
#include "vtk/collection_writer.h"

#include <memory>

#include "common/error.h"
#include "vtk/node_texts.h"
#include "vtk/timestep_texts.h"
#include "vtk/vtk_file.h"
#include "xml/xml_save.h"

namespace gridquill::vtk {

// The messages differ in the case of their first letter exactly as hosts
// have always seen them.
void writePvdFile(const model::PvdItem* const* items, std::uint64_t itemCount,
                  std::uint32_t byteOrder, const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        throw Error("WritePvdFile: No filename is given");
    }
    if (items == nullptr) throw Error("WritePvdFile: Array pointer is null");
    if (itemCount == 0) throw Error("writePvdFile: number of items is equal to zero");
    for (std::uint64_t i = 0; i < itemCount; ++i) {
        if (items[i] == nullptr) throw Error("WritePvdFile: Array pointer is null");
    }
    writePvdDocument(items, itemCount, byteOrder, fileName);
}

void writePvdDocument(const model::PvdItem* const* items, std::uint64_t itemCount,
                      std::uint32_t byteOrder, const char* fileName) {
    // On the heap, as for a grid: the document outweighs small thread stacks.
    const auto document = std::make_unique<xml::XmlDocument>();
    buildPvdDocument(*document, items, itemCount, byteOrder);
    xml::saveXmlDocument(*document, fileName);
}

xml::XmlNode* buildPvdDocument(xml::XmlDocument& document, const model::PvdItem* const* items,
                               std::uint64_t itemCount, std::uint32_t byteOrder) {
    xml::XmlNode* vtkFile = addVtkFileElement("Collection", byteOrder, document);
    xml::XmlNode* collection = xml::addElement(document, vtkFile, "Collection");
    const TimestepForm form = chooseTimestepForm(items, itemCount);
    for (std::uint64_t i = 0; i < itemCount; ++i) {
        addDataSet(document, collection, *items[i], form);
    }
    return vtkFile;
}

void addDataSet(xml::XmlDocument& document, xml::XmlNode* collection,
                const model::PvdItem& item, TimestepForm form) {
    xml::XmlArena& arena = document.arena;
    xml::XmlNode* dataSet = xml::addElement(document, collection, "DataSet");
    addTimestepAttribute(arena, dataSet, item.timestep, form);
    addSignedAttribute(arena, dataSet, "part", item.part);
    // The item outlives the write; its name is printed from where it lies.
    addReferencedAttribute(arena, dataSet, "file", item.file);
}

}  // namespace gridquill::vtk
