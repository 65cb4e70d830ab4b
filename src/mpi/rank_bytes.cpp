// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/rank_bytes.h"

#include <cstring>

#include "common/error.h"
#include "vtk/appended_block.h"
#include "vtk/grid_writer.h"
#include "vtk/vtk_file.h"
#include "xml/xml_printer.h"

namespace gridquill::mpi {
namespace {

// The printed size, so that the text is held once, in a string of exactly
// that size: with text arrays the pieces are as large as the data.
class CountingSink final : public xml::XmlCharSink {
public:
    void write(const void*, std::size_t size) override { count += size; }
    std::size_t count = 0;
};

class StringSink final : public xml::XmlCharSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void write(const void* data, std::size_t size) override {
        out_.append(static_cast<const char*>(data), size);
    }

private:
    std::string& out_;
};

constexpr char kGridStart[] = "\t<UnstructuredGrid>\n";
constexpr char kGridEnd[] = "\t</UnstructuredGrid>\n";
constexpr char kAppendedEnd[] = "</AppendedData>";

}  // namespace

RankBytes printRank(const RankPieces& pieces, std::uint32_t byteOrder,
                    std::uint64_t appendedOffset) {
    RankBytes bytes;
    if (pieces.empty()) return bytes;
    bytes.document = std::make_unique<xml::XmlDocument>();
    xml::XmlDocument& document = *bytes.document;
    xml::XmlNode* vtkFile = vtk::addVtkFileElement("UnstructuredGrid", byteOrder, document);
    xml::XmlNode* grid = xml::addElement(document, vtkFile, "UnstructuredGrid");
    vtk::AppendedArrays appended;
    appended.appendedOffset = appendedOffset;
    for (std::uint64_t i = 0; i < pieces.count(); ++i) {
        vtk::addPiece(document, grid, pieces.pieces()[i], appended);
    }
    vtk::addAppendedData(document, vtkFile, appended, static_cast<vtk::ByteOrder>(byteOrder));

    // The block's value is "_" and then the runs of every array: this
    // rank's runs are kept to be written from where they are, and only the
    // "_" is printed, so that the block's frame comes out of the printer.
    xml::XmlNode* block = vtkFile->lastChild;
    const bool hasBlock = block != grid;
    if (hasBlock) {
        if (block->valueRunCount == 0) throw Error("the appended block has no runs");
        bytes.appended.assign(block->valueRuns + 1, block->valueRuns + block->valueRunCount);
        xml::setValueRuns(block, block->valueRuns, 1);
    }

    CountingSink counter;
    xml::printXml(counter, &document);
    bytes.text = std::make_unique<std::string>();
    const std::string& text = *bytes.text;
    bytes.text->reserve(counter.count);
    StringSink sink(*bytes.text);
    xml::printXml(sink, &document);

    const std::size_t start = text.find(kGridStart);
    const std::size_t end = text.rfind(kGridEnd);
    if (start == std::string::npos || end == std::string::npos || end < start) {
        throw Error("the printed document has no grid element");
    }
    const std::size_t piecesAt = start + std::strlen(kGridStart);
    const std::string_view all(text);
    bytes.head = all.substr(0, piecesAt);
    bytes.pieces = all.substr(piecesAt, end - piecesAt);
    std::size_t cut = text.size();
    if (hasBlock) {
        cut = text.rfind(kAppendedEnd);
        if (cut == std::string::npos || cut < end) throw Error("the printed document has no block");
    }
    bytes.tailBefore = all.substr(end, cut - end);
    bytes.tailAfter = all.substr(cut);
    return bytes;
}

}  // namespace gridquill::mpi
