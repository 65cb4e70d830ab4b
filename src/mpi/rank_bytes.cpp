// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/rank_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/error.h"
#include "vtk/appended_block.h"
#include "vtk/grid_writer.h"
#include "vtk/vtk_file.h"
#include "xml/xml_printer.h"

namespace gridquill::mpi {
namespace {

// The printed document as runs, printed once: what the printer hands over
// from the tree (a text array's text, in the record that holds it) is
// referenced where it lies, and the markup around it, written a few bytes
// at a time, is copied. Everything printed here comes from the tree, whose
// document and records outlive the writing; the only bytes the printer makes
// itself, swapped appended values, are not printed (their runs are taken
// out of the block before).
class RunSink final : public xml::XmlCharSink {
public:
    // A value of this many bytes costs its run less than a tenth of itself.
    static constexpr std::size_t kReferenced = 256;

    struct Segment {
        const void* data;      // referenced bytes, or nullptr for a part of markup
        std::uint64_t offset;  // where in markup, for a copied part
        std::uint64_t size;
    };

    void write(const void* data, std::size_t size) override {
        if (size >= kReferenced) {
            segments.push_back({data, 0, size});
            return;
        }
        if (segments.empty() || segments.back().data != nullptr) {
            segments.push_back({nullptr, markup.size(), 0});
        }
        markup.append(static_cast<const char*>(data), size);
        segments.back().size += size;
    }

    std::string markup;
    std::vector<Segment> segments;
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

    RunSink sink;
    xml::printXml(sink, &document);
    bytes.markup = std::make_unique<std::string>(std::move(sink.markup));
    const std::string& markup = *bytes.markup;

    const std::size_t start = markup.find(kGridStart);
    const std::size_t end = markup.rfind(kGridEnd);
    if (start == std::string::npos || end == std::string::npos || end < start) {
        throw Error("the printed document has no grid element");
    }
    const std::size_t piecesAt = start + std::strlen(kGridStart);
    std::size_t cut = markup.size();
    if (hasBlock) {
        cut = markup.rfind(kAppendedEnd);
        if (cut == std::string::npos || cut < end) throw Error("the printed document has no block");
    }
    // The head and the tails are markup alone: the first part of markup
    // holds the head, the last one the tails, and every referenced value
    // lies between them, in the pieces.
    const std::vector<RunSink::Segment>& segments = sink.segments;
    const RunSink::Segment& first = segments.front();
    const RunSink::Segment& last = segments.back();
    if (first.data != nullptr || first.size < piecesAt || last.data != nullptr ||
        last.offset > end) {
        throw Error("the printed document has values outside its pieces");
    }
    const std::string_view all(markup);
    bytes.head = all.substr(0, piecesAt);
    bytes.tailBefore = all.substr(end, cut - end);
    bytes.tailAfter = all.substr(cut);
    for (const RunSink::Segment& segment : segments) {
        const char* from = static_cast<const char*>(segment.data);
        std::uint64_t size = segment.size;
        if (from == nullptr) {
            const std::uint64_t begin = std::max<std::uint64_t>(segment.offset, piecesAt);
            const std::uint64_t stop = std::min<std::uint64_t>(segment.offset + segment.size, end);
            if (stop <= begin) continue;
            from = markup.data() + begin;
            size = stop - begin;
        }
        bytes.pieces.push_back(xml::XmlRun{from, size, 0});
        bytes.piecesSize += size;
    }
    return bytes;
}

}  // namespace gridquill::mpi
