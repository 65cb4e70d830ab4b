// SPDX-License-Identifier: BSD-3-Clause
// Where each rank's bytes go in a file written by several ranks at once.
#pragma once

#include <cstdint>

namespace gridquill::mpi {

// The sizes one rank knows after the scans: its own parts, the sums of the
// ranks before it, and the totals.
struct RankSizes {
    std::uint64_t head = 0;            // the leading rank's head
    std::uint64_t tailBefore = 0;      // the leading rank's tail up to the block
    std::uint64_t tailAfter = 0;       // the leading rank's tail after the block
    std::uint64_t piecesBefore = 0;    // the pieces' bytes of the ranks before
    std::uint64_t piecesTotal = 0;
    std::uint64_t appendedBefore = 0;  // the appended bytes of the ranks before
    std::uint64_t appendedTotal = 0;
};

// File offsets of this rank's parts and of the shared ones.
struct RankPlaces {
    std::uint64_t pieces = 0;      // this rank's pieces
    std::uint64_t tailBefore = 0;  // the shared tail, after every rank's pieces
    std::uint64_t appended = 0;    // this rank's appended runs
    std::uint64_t tailAfter = 0;   // the shared end
    std::uint64_t fileSize = 0;
};

// Throws gridquill::Error when the file would be larger than MPI-IO's
// offsets (a signed 64-bit MPI_Offset) can reach.
RankPlaces placeRank(const RankSizes& sizes);

}  // namespace gridquill::mpi
