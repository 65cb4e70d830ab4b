// SPDX-License-Identifier: BSD-3-Clause
// One rank's part of a grid file, printed by the core's own builder and
// printer and cut where the parts of the other ranks go in between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mpi/rank_pieces.h"
#include "xml/xml_tree.h"

namespace gridquill::mpi {

// A file of pieces from several ranks is, in this order: head, every rank's
// pieces, tailBefore, every rank's appended runs, tailAfter. Head and tails
// are the same on every rank that has pieces; a rank without pieces has
// only empty parts.
// The pieces are runs in file order: the markup, copied into markup, and
// the text arrays' texts where they lie in the records, so that a rank holds
// its text once, as a file of one process does. The head and the tails are
// parts of markup.
struct RankBytes {
    std::string_view head;          // up to and with the "UnstructuredGrid" start tag's line
    std::vector<xml::XmlRun> pieces;  // this rank's "Piece" elements
    std::uint64_t piecesSize = 0;     // the bytes of all of pieces' runs
    std::string_view tailBefore;    // from the grid's end tag up to the appended block's "_"
    std::string_view tailAfter;     // from the end of the appended block to the end
    std::unique_ptr<std::string> markup;
    // The appended block's byte counts and values of this rank, in file
    // order; they point into the document below and into the host's buffers.
    std::vector<xml::XmlRun> appended;
    std::unique_ptr<xml::XmlDocument> document;
};

// Builds the document of this rank's pieces with the appended offsets
// starting at appendedOffset (the bytes of the ranks before it) and cuts it.
// The pieces' runs point into pieces' records and the document: both must
// outlive the writing. Throws gridquill::Error.
RankBytes printRank(const RankPieces& pieces, std::uint32_t byteOrder,
                    std::uint64_t appendedOffset);

}  // namespace gridquill::mpi
