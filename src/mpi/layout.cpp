// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/layout.h"

#include <cstdint>
#include <limits>

#include "common/error.h"

namespace gridquill::mpi {
namespace {

// Turns the sizes known after the scans into absolute file offsets by adding the parts up in file
// order. Each sum goes through add, which tests before it adds, so nothing wraps.
constexpr std::uint64_t kLargestOffset =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    if (a > kLargestOffset || b > kLargestOffset - a) {
        throw Error("the file would be larger than MPI-IO offsets can address");
    }
    return a + b;
}

}  // namespace

RankPlaces placeRank(const RankSizes& sizes) {
    if (sizes.piecesBefore > sizes.piecesTotal || sizes.appendedBefore > sizes.appendedTotal) {
        throw Error("the ranks' sizes do not add up");
    }
    RankPlaces places;
    places.pieces = add(sizes.head, sizes.piecesBefore);
    places.tailBefore = add(sizes.head, sizes.piecesTotal);
    // With head 100, pieces 20 of 50, tailBefore 30 and appended 16 of 40, this rank's pieces go
    // to 120, the tail to 150, the block starts at 180, its runs go to 196 and tailAfter to 220.
    const std::uint64_t block = add(places.tailBefore, sizes.tailBefore);
    places.appended = add(block, sizes.appendedBefore);
    places.tailAfter = add(block, sizes.appendedTotal);
    places.fileSize = add(places.tailAfter, sizes.tailAfter);
    return places;
}

}  // namespace gridquill::mpi
