// SPDX-License-Identifier: BSD-3-Clause
#include "vtk/grid_writer.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <variant>

#include "arrays/data_types.h"
#include "common/error.h"
#include "vtk/node_texts.h"
#include "vtk/vtk_file.h"
#include "xml/xml_save.h"

namespace gridquill::vtk {
namespace {

// Roles in the order their attributes stand on "PointData" and "CellData":
// alphabetical by name, not by value.
constexpr arrays::DataAttribute kSectionRoles[] = {
    arrays::DataAttribute::Normals, arrays::DataAttribute::Scalars,
    arrays::DataAttribute::TCoords, arrays::DataAttribute::Tensors,
    arrays::DataAttribute::Vectors,
};

}  // namespace

// Refuses bad arguments before any work, testing in this order, so a call with several faults
// reports the null array first. Null entries inside the array are left to addPiece, and the byte
// order to checkedByteOrder.
void writeVtuFile(const model::Piece* const* pieces, std::uint64_t pieceCount,
                  std::uint32_t byteOrder, const char* fileName) {
    if (pieces == nullptr) throw Error("writeVtuFile: piece array pointer is null");
    if (pieceCount == 0) throw Error("writeVtuFile: number of pieces is equal to zero");
    if (fileName == nullptr || *fileName == '\0') {
        throw Error("writeVtuFile: No filename is given");
    }
    writeVtuDocument(pieces, pieceCount, byteOrder, fileName);
}

void writeVtuDocument(const model::Piece* const* pieces, std::uint64_t pieceCount,
                      std::uint32_t byteOrder, const char* fileName) {
    // On the heap: with its first arena block the document is larger than
    // the whole stack of some threads that hosts write from.
    const auto document = std::make_unique<xml::XmlDocument>();
    // Must stay ahead of the save, which truncates the file when it opens it: an error thrown
    // while building leaves an old file of that name as it was.
    buildVtuDocument(*document, pieces, pieceCount, byteOrder);
    xml::saveXmlDocument(*document, fileName);
}

xml::XmlNode* buildVtuDocument(xml::XmlDocument& document, const model::Piece* const* pieces,
                               std::uint64_t pieceCount, std::uint32_t byteOrder) {
    xml::XmlNode* vtkFile = addVtkFileElement("UnstructuredGrid", byteOrder, document);
    xml::XmlNode* grid = xml::addElement(document, vtkFile, "UnstructuredGrid");
    // Shared by all pieces, so offsets run on from one piece to the next instead of starting again
    // at 0.
    AppendedArrays appended;
    for (std::uint64_t i = 0; i < pieceCount; ++i) addPiece(document, grid, pieces[i], appended);
    // Comes after the last piece, when the list of borrowed arrays is complete. The cast needs no
    // check of its own, because addVtkFileElement has already refused values other than 0 and 1.
    addAppendedData(document, vtkFile, appended, static_cast<ByteOrder>(byteOrder));
    return vtkFile;
}

// Tests the piece and its four required arrays before adding anything for it, then writes them in
// a fixed order. That order also sets the layout of the appended block: points, connectivity,
// offsets, types, point data, cell data.
void addPiece(xml::XmlDocument& document, xml::XmlNode* grid, const model::Piece* piece,
              AppendedArrays& appended) {
    if (piece == nullptr) throw Error("AddPiece: piece pointer is null");
    if (piece->points == nullptr) throw Error("AddPiece: no points data array in piece");
    if (piece->connectivity == nullptr) {
        throw Error("AddPiece: no cell connectivity data array in piece");
    }
    if (piece->offsets == nullptr) throw Error("AddPiece: no cell offset data array in piece");
    if (piece->types == nullptr) throw Error("AddPiece: no cell type data array in piece");

    xml::XmlArena& arena = document.arena;
    xml::XmlNode* element = xml::addElement(document, grid, "Piece");
    addDecimalAttribute(arena, element, "NumberOfPoints", piece->nrPoints);
    addDecimalAttribute(arena, element, "NumberOfCells", piece->nrCells);

    xml::XmlNode* points = xml::addElement(document, element, "Points");
    addDataArray(document, points, "points", *piece->points, appended);

    xml::XmlNode* cells = xml::addElement(document, element, "Cells");
    addDataArray(document, cells, "connectivity", *piece->connectivity, appended);
    addDataArray(document, cells, "offsets", *piece->offsets, appended);
    addDataArray(document, cells, "types", *piece->types, appended);

    addDataSection(document, element, "PointData", piece->pointData, appended);
    addDataSection(document, element, "CellData", piece->cellData, appended);
}

// The payload decides the form: formatted text becomes a child node of the element, while borrowed
// values leave only an "offset" attribute here and are queued for addAppendedData.
void addDataArray(xml::XmlDocument& document, xml::XmlNode* parent, const char* arrayName,
                  const arrays::DataArray& array, AppendedArrays& appended) {
    xml::XmlArena& arena = document.arena;
    xml::XmlNode* element =
        xml::newNode(arena, xml::XmlNodeType::Element, "DataArray", nullptr, 0, 0);
    xml::appendChild(parent, element);
    addCopiedAttribute(arena, element, "Name", arrayName);
    addReferencedAttribute(arena, element, "type", arrays::dataTypeName(array.type));
    addReferencedAttribute(arena, element, "format",
                           arrays::dataFormatName(static_cast<std::int32_t>(array.format)));
    addSignedAttribute(arena, element, "NumberOfComponents", array.numberOfComponents);

    if (const auto* text = std::get_if<arrays::TextBuffer>(&array.payload)) {
        // The record is immutable and outlives the write: its text is
        // printed from where it lies.
        const char* bytes = text->size() ? text->data() : xml::emptyText;
        xml::appendChild(element, xml::newNode(arena, xml::XmlNodeType::Data, nullptr, bytes, 0,
                                               text->size()));
        // Inline text takes no room in the appended block, so the running offset stays as it is.
        return;
    }
    const std::uint64_t byteCount = appendedByteCount(array);
    // The offset leads to the array's 8-byte count, not to its first value. For arrays of 24 and
    // then 10 bytes, the first gets 0 and the second 32, and the running offset ends at 50.
    addDecimalAttribute(arena, element, "offset", appended.appendedOffset);
    // Written so that no term wraps: a byte count within 8 of the top would
    // make UINT64_MAX - 8 - byteCount wrap around and let the sum pass.
    if (byteCount > UINT64_MAX - 8 || appended.appendedOffset > UINT64_MAX - 8 - byteCount) {
        throw Error("AddDataArray: appended data is larger than 64-bit offsets can address");
    }
    // Queueing and advancing belong together, since the block is later laid out from this list and
    // must match the offsets already written. Only the address is kept: the record must live until
    // addAppendedData reads it, and its values until the file is printed.
    appended.arrays.push_back(&array);
    appended.appendedOffset += 8 + byteCount;
}

// Entries of arrays are dereferenced without a test, so none may be null. The element is added
// even when the list is empty.
void addDataSection(xml::XmlDocument& document, xml::XmlNode* piece, const char* sectionName,
                    const std::vector<const arrays::DataArray*>& arrays,
                    AppendedArrays& appended) {
    xml::XmlNode* section = xml::addElement(document, piece, sectionName);
    for (const arrays::DataAttribute role : kSectionRoles) {
        const auto attribute = static_cast<std::int32_t>(role);
        const std::string_view names = joinArrayNames(document.arena, arrays, attribute);
        // A role that no array holds gets no attribute at all, rather than an empty one.
        if (names.empty()) continue;
        // The role's name is a constant of the library and outlives the document.
        xml::addAttribute(section, xml::newAttribute(document.arena,
                                                     arrays::dataAttributeName(attribute).data(),
                                                     names.data(), 0, names.size()));
    }
    // Writes every array of the section in list order, including those whose role is not in
    // kSectionRoles.
    for (const arrays::DataArray* array : arrays) {
        addDataArray(document, section, array->name.c_str(), *array, appended);
    }
}

// Works in two passes, one to measure and one to fill, so that the arena is asked once for the
// exact size. Both passes must select the same arrays, or the text would not fit its space.
std::string_view joinArrayNames(xml::XmlArena& arena,
                                const std::vector<const arrays::DataArray*>& arrays,
                                std::int32_t attribute) {
    std::uint64_t size = 0;
    std::uint64_t matches = 0;
    for (const arrays::DataArray* array : arrays) {
        if (array->attribute != attribute) continue;
        size += array->name.size();
        ++matches;
    }
    if (matches == 0) return {};
    // The return above keeps this from wrapping when nothing matched. Names "p" and "T" need 1 + 1
    // + 1 = 3 bytes for "p,T".
    size += matches - 1;  // the separators
    // Empty names joined alone give an empty text, which means "no list".
    if (size == 0) return {};
    // No source is given to copy from; the loop below fills all size bytes.
    char* joined = arena.copyText(nullptr, size);
    char* out = joined;
    // A flag rather than a comparison of out with joined, because an empty first name leaves out
    // where it began. The names "" and "T" were measured as 2 bytes and must give ",T"; without
    // the comma, the last byte would stay unwritten.
    bool first = true;
    for (const arrays::DataArray* array : arrays) {
        if (array->attribute != attribute) continue;
        if (!first) *out++ = ',';
        first = false;
        std::memcpy(out, array->name.data(), array->name.size());
        out += array->name.size();
    }
    // The length travels with the text, as no terminator is written here.
    return std::string_view(joined, size);
}

}  // namespace gridquill::vtk
