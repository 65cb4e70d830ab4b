// SPDX-License-Identifier: BSD-3-Clause
// Pieces filled through the C interface, inspected through the record.
#include "model/piece.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gridquill.h"
#include "support/last_error.h"

using gridquill::testing::lastError;

namespace {

// Calls the C functions that create, fill and delete a piece, then reads the record's fields
// directly to see what was stored. The fixture gives each TEST_F a new piece and two arrays whose
// different addresses show which one a field holds. Functions that behave alike share one loop: a
// table row pairs the function with a pointer to the member it should change. The row's name is
// also the prefix of the expected error message, so it must match the function's own name exactly.
class PieceTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running with null handles.
    void SetUp() override {
        ASSERT_TRUE(createPiece(&piece));
        const double values[1] = {1};
        ASSERT_TRUE(createTextDataArray(values, 1, "a", GQ_DATA_TYPE_FLOAT64, 0, 1, &a));
        ASSERT_TRUE(createTextDataArray(values, 1, "b", GQ_DATA_TYPE_FLOAT64, 0, 1, &b));
    }
    void TearDown() override {
        // The piece holds plain pointers to its arrays and deleting it does not free them, so each
        // of the three handles is deleted once here.
        deletePiece(piece);
        deleteDataArray(a);
        deleteDataArray(b);
    }
    GqPiece* piece = nullptr;
    GqDataArray* a = nullptr;
    GqDataArray* b = nullptr;
};

TEST_F(PieceTest, StartsEmpty) {
    EXPECT_EQ(piece->nrPoints, 0u);
    EXPECT_EQ(piece->nrCells, 0u);
    EXPECT_EQ(piece->points, nullptr);
    EXPECT_EQ(piece->connectivity, nullptr);
    EXPECT_EQ(piece->offsets, nullptr);
    EXPECT_EQ(piece->types, nullptr);
    EXPECT_TRUE(piece->pointData.empty());
    EXPECT_TRUE(piece->cellData.empty());
}

using SetArray = bool (*)(GqPiece*, const GqDataArray*);

struct ArrayField {
    const char* name;
    SetArray set;
    // Read as piece->*f.field, so the loop can look at the slot this row's setter fills.
    const GqDataArray* GqPiece::*field;
};

const ArrayField kArrayFields[] = {
    {"setPiecePointDataArray", setPiecePointDataArray, &GqPiece::points},
    {"setPieceCellsConnectivityDataArray", setPieceCellsConnectivityDataArray,
     &GqPiece::connectivity},
    {"setPieceCellsOffsetDataArray", setPieceCellsOffsetDataArray, &GqPiece::offsets},
    {"setPieceCellsTypesDataArray", setPieceCellsTypesDataArray, &GqPiece::types},
};

TEST_F(PieceTest, SetArrayChecksPieceFirstAndKeepsTheLastSet) {
    // One piece serves all rows. Each setter has its own slot, so rows do not disturb each other.
    for (const ArrayField& f : kArrayFields) {
        const std::string name = f.name;
        // Both arguments are null, so the message tells which one is checked first: the piece.
        EXPECT_FALSE(f.set(nullptr, nullptr));
        EXPECT_EQ(lastError(), name + ": piece pointer is null");
        EXPECT_FALSE(f.set(nullptr, a));
        EXPECT_EQ(lastError(), name + ": piece pointer is null");

        EXPECT_TRUE(f.set(piece, a));
        // A second set replaces the first. A setter that kept its first array would leave a in the
        // slot.
        EXPECT_TRUE(f.set(piece, b));
        EXPECT_EQ(piece->*f.field, b) << name;

        EXPECT_FALSE(f.set(piece, nullptr));
        EXPECT_EQ(lastError(), name + ": data array pointer is null");
        EXPECT_EQ(piece->*f.field, b) << name << ": a failed set keeps the reference";
    }
}

using SetCount = bool (*)(GqPiece*, uint64_t);

struct CountField {
    const char* name;
    SetCount set;
    uint64_t GqPiece::*field;
    // The part of the message after the name and a colon.
    const char* zeroProblem;
};

const CountField kCountFields[] = {
    {"setPieceNrPoints", setPieceNrPoints, &GqPiece::nrPoints, "number of points is equal to zero"},
    {"setPieceNrCells", setPieceNrCells, &GqPiece::nrCells, "number of cells is equal to zero"},
};

TEST_F(PieceTest, SetCountRejectsZeroAndKeepsTheEarlierCount) {
    for (const CountField& f : kCountFields) {
        const std::string name = f.name;
        // Null piece and zero count are both wrong; the piece is the one reported.
        EXPECT_FALSE(f.set(nullptr, 0));
        EXPECT_EQ(lastError(), name + ": piece pointer is null");

        // A new piece already counts 0, so a nonzero 5 is needed to show that the refused zero did
        // not overwrite the field.
        EXPECT_TRUE(f.set(piece, 5));
        EXPECT_FALSE(f.set(piece, 0));
        EXPECT_EQ(lastError(), name + ": " + f.zeroProblem);
        EXPECT_EQ(piece->*f.field, 5u);

        // The largest 64-bit value is accepted and comes back whole, so a count is neither capped
        // nor narrowed. The 2 after it shows that a smaller count replaces a larger one.
        EXPECT_TRUE(f.set(piece, UINT64_MAX));
        EXPECT_EQ(piece->*f.field, UINT64_MAX);
        EXPECT_TRUE(f.set(piece, 2));
        EXPECT_EQ(piece->*f.field, 2u);
    }
}

struct ListField {
    const char* name;
    SetArray add;
    std::vector<const GqDataArray*> GqPiece::*list;
};

const ListField kListFields[] = {
    {"addPiecePointResultDataArray", addPiecePointResultDataArray, &GqPiece::pointData},
    {"addPieceCellResultDataArray", addPieceCellResultDataArray, &GqPiece::cellData},
};

TEST_F(PieceTest, AddKeepsCallOrderAndDuplicates) {
    for (const ListField& f : kListFields) {
        const std::string name = f.name;
        EXPECT_FALSE(f.add(nullptr, nullptr));
        EXPECT_EQ(lastError(), name + ": piece pointer is null");
        EXPECT_FALSE(f.add(piece, nullptr));
        EXPECT_EQ(lastError(), name + ": data array pointer is null");

        // The repeated a tells a plain append from a list that drops duplicates, which would end
        // as a, b.
        EXPECT_TRUE(f.add(piece, a));
        EXPECT_TRUE(f.add(piece, b));
        EXPECT_TRUE(f.add(piece, a));
        EXPECT_EQ(piece->*f.list, (std::vector<const GqDataArray*>{a, b, a})) << name;
    }
    // The two lists are separate.
    EXPECT_EQ(piece->pointData.size(), 3u);
    EXPECT_EQ(piece->cellData.size(), 3u);
}

TEST(Piece, CreateChecksItsOutParameter) {
    EXPECT_FALSE(createPiece(nullptr));
    EXPECT_EQ(lastError(), "createPiece: piece pointer is null");
}

// Arrays and pieces refer to each other only one way, so they can be
// deleted in either order.
TEST(Piece, DeletedBeforeOrAfterItsArrays) {
    const double values[1] = {1};
    // The array is both the piece's points and one of its point results. A piece that freed its
    // arrays would free this one twice, and the explicit delete would free it again.
    for (const bool pieceFirst : {true, false}) {
        GqPiece* piece = nullptr;
        GqDataArray* array = nullptr;
        ASSERT_TRUE(createPiece(&piece));
        ASSERT_TRUE(createAppendedDataArray(values, 1, "p", GQ_DATA_TYPE_FLOAT64, 0, 3, &array));
        ASSERT_TRUE(setPiecePointDataArray(piece, array));
        ASSERT_TRUE(addPiecePointResultDataArray(piece, array));
        if (pieceFirst) {
            EXPECT_TRUE(deletePiece(piece));
            EXPECT_TRUE(deleteDataArray(array));
        } else {
            // From here the piece holds two dangling pointers, so deletePiece must not look into
            // its arrays.
            EXPECT_TRUE(deleteDataArray(array));
            EXPECT_TRUE(deletePiece(piece));
        }
    }
}

}  // namespace
