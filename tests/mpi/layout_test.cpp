// SPDX-License-Identifier: BSD-3-Clause
// Where a rank's parts go: the arithmetic alone, for files past 4 GiB and
// at the end of MPI-IO's offsets, which no test machine can write.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/error.h"
#include "mpi/layout.h"

namespace gridquill::mpi {
namespace {

TEST(MpiLayout, PlacesEachPartAfterTheOnesBeforeIt) {
    RankSizes sizes;
    sizes.head = 100;
    sizes.tailBefore = 40;
    sizes.tailAfter = 27;
    sizes.piecesBefore = 1000;
    sizes.piecesTotal = 3000;
    sizes.appendedBefore = (std::uint64_t{5} << 32) + 8;  // past 2^32
    sizes.appendedTotal = std::uint64_t{9} << 32;
    const RankPlaces p = placeRank(sizes);
    EXPECT_EQ(p.pieces, 1100u);
    EXPECT_EQ(p.tailBefore, 3100u);
    EXPECT_EQ(p.appended, 3140u + (std::uint64_t{5} << 32) + 8);
    EXPECT_EQ(p.tailAfter, 3140u + (std::uint64_t{9} << 32));
    EXPECT_EQ(p.fileSize, 3167u + (std::uint64_t{9} << 32));
}

TEST(MpiLayout, RefusesFilesPastSignedOffsets) {
    RankSizes sizes;
    sizes.head = 100;
    sizes.appendedTotal = std::uint64_t{1} << 63;
    sizes.appendedBefore = 0;
    EXPECT_THROW(placeRank(sizes), Error);
    sizes.appendedTotal = (std::uint64_t{1} << 63) - 200;
    sizes.tailAfter = 150;
    EXPECT_THROW(placeRank(sizes), Error);  // the end alone passes the limit
    sizes.tailAfter = 50;
    EXPECT_EQ(placeRank(sizes).fileSize, (std::uint64_t{1} << 63) - 50);
}

TEST(MpiLayout, RefusesSumsThatDoNotAddUp) {
    RankSizes sizes;
    sizes.piecesBefore = 10;
    sizes.piecesTotal = 5;
    EXPECT_THROW(placeRank(sizes), Error);
}

}  // namespace
}  // namespace gridquill::mpi
