// SPDX-License-Identifier: BSD-3-Clause
// Every way a write can be refused: the message of the first failure in
// document order, and the file system left exactly as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gridquill.h"
#include "support/reasons.h"
#include "writer_fixture.h"

using namespace gridquill::testing;

namespace {

// Hands the grid and collection writers input they must refuse and compares the exact text of
// lastError(). Most cases sit in tables whose rows go through expectRefused, which runs the same
// write against an absent and an existing path. The direct calls after each table fix the order of
// the argument checks by passing several bad arguments at once. The last test passes valid input
// but an unusable path, so the refusal comes from saving instead. Existing files start with this
// non-empty text, so a writer that truncates before it validates is caught.
constexpr const char* kOldContents = "old contents, longer than nothing\n";

class WriterFailure : public WriterTest {
protected:
    const std::vector<double> points_ = {0, 0, 0};
    // Serves as both connectivity and offsets; the cases vary which arrays are present, never
    // these values.
    const std::vector<int64_t> ints_ = {0};
    const std::vector<uint8_t> types_ = {1};

    // A piece with all four arrays present. The cases use it as the valid neighbour of a bad
    // piece, or spoil it by appending one bad array, so that the appended array alone causes the
    // refusal.
    GqPiece* complete() {
        return piece(1, 1, text(points_, GQ_DATA_TYPE_FLOAT64), text(ints_, GQ_DATA_TYPE_INT64),
                     text(ints_, GQ_DATA_TYPE_INT64), text(types_, GQ_DATA_TYPE_UINT8));
    }

    // Runs a refused write twice: once where no file exists (none may be
    // created), once over an existing file (it must keep its bytes).
    void expectRefused(const std::string& what, const std::string& message,
                       const std::function<bool(const char*)>& write) {
        // Both names of a pair share one number, since the counter moves only with the second:
        // fresh-0 and existing-0, then fresh-1 and existing-1. No case can therefore meet a file
        // that an earlier case left behind.
        const std::string fresh = dir_.file("fresh-" + std::to_string(counter_));
        const std::string existing = dir_.file("existing-" + std::to_string(counter_++));
        writeFile(existing, kOldContents);
        for (const std::string& path : {fresh, existing}) {
            EXPECT_FALSE(write(path.c_str())) << what;
            EXPECT_EQ(lastError(), message) << what;
        }
        // Looked at only after both writes, so a file that either of them left under the fresh
        // name is noticed.
        EXPECT_FALSE(exists(fresh)) << what;
        EXPECT_EQ(readFile(existing), kOldContents) << what;
    }

private:
    int counter_ = 0;
};

TEST_F(WriterFailure, GridWriterRefusals) {
    GqPiece* good = complete();
    GqPiece* noPoints = piece(1, 1, nullptr, text(ints_, GQ_DATA_TYPE_INT64),
                              text(ints_, GQ_DATA_TYPE_INT64), text(types_, GQ_DATA_TYPE_UINT8));
    // Offsets and types are absent too, so the expected message also shows that connectivity is
    // looked for before them.
    GqPiece* noConnectivity = piece(1, 1, text(points_, GQ_DATA_TYPE_FLOAT64), nullptr, nullptr,
                                    nullptr);
    // Types are missing as well; the message about the offsets has to win.
    GqPiece* noOffsets = piece(1, 1, text(points_, GQ_DATA_TYPE_FLOAT64),
                               text(ints_, GQ_DATA_TYPE_INT64), nullptr, nullptr);
    GqPiece* noTypes = piece(1, 1, text(points_, GQ_DATA_TYPE_FLOAT64),
                             text(ints_, GQ_DATA_TYPE_INT64), text(ints_, GQ_DATA_TYPE_INT64),
                             nullptr);
    GqPiece* badType = complete();
    // The 10 stands in the data type position and is the only thing wrong with this piece.
    addPiecePointResultDataArray(badType, borrow(points_.data(), 3, 10));
    // Counts whose bytes overflow 64 bits: nothing of the (tiny) buffer may
    // be read, or the sanitizers would object.
    GqPiece* hugeArray = complete();
    // UINT64_MAX / 4 is 2^62 - 1 values; at 8 bytes each that makes 2^65 - 8 bytes, so this array
    // overflows by itself.
    addPiecePointResultDataArray(hugeArray,
                                 borrow(points_.data(), UINT64_MAX / 4, GQ_DATA_TYPE_FLOAT64));
    GqPiece* hugeOffset = complete();
    // Each array is 2^63 - 1 bytes and fits alone. Two of them make 2^64 - 2, one below
    // UINT64_MAX, so here it is the running sum that must be guarded, not the size of one array.
    for (int i = 0; i < 2; ++i) {
        addPiecePointResultDataArray(hugeOffset,
                                     borrow(points_.data(), UINT64_MAX / 2, GQ_DATA_TYPE_INT8));
    }
    // Would be refused for its missing points; paired with byte order 2 it shows that the byte
    // order is checked first.
    GqPiece* empty = piece(1, 1, nullptr, nullptr, nullptr, nullptr);

    using Pieces = std::vector<GqPiece*>;
    struct Case {
        const char* what;
        Pieces pieces;
        uint64_t count;  // 0: pieces.size()
        uint32_t byteOrder;
        const char* message;
    };
    // Rows with two faults pin down which one is reported. With noTypes before noPoints the types
    // message is expected, although points are looked for first within a piece: pieces are checked
    // one after another, not array kind by array kind.
    const Case cases[] = {
        {"no points", {noPoints}, 0, 0, "AddPiece: no points data array in piece"},
        {"no connectivity", {noConnectivity}, 0, 0,
         "AddPiece: no cell connectivity data array in piece"},
        {"no offsets", {noOffsets}, 0, 0, "AddPiece: no cell offset data array in piece"},
        {"no types", {noTypes}, 0, 0, "AddPiece: no cell type data array in piece"},
        {"second piece lacks offsets", {good, noOffsets}, 0, 0,
         "AddPiece: no cell offset data array in piece"},
        {"pieces in document order", {noTypes, noPoints}, 0, 0,
         "AddPiece: no cell type data array in piece"},
        {"null piece entry", {good, nullptr}, 0, 0, "AddPiece: piece pointer is null"},
        {"byte order before pieces", {empty}, 0, 2, "Unknown ByteOrder"},
        {"negative byte order", {good}, 0, static_cast<uint32_t>(-1), "Unknown ByteOrder"},
        {"appended type 10", {badType}, 0, 0, "Unknown DataType"},
        {"array bytes overflow", {hugeArray}, 0, 0,
         "AddDataArray: appended data is larger than 64-bit offsets can address"},
        {"running offset overflows", {hugeOffset}, 0, 0,
         "AddDataArray: appended data is larger than 64-bit offsets can address"},
    };
    for (const Case& c : cases) {
        const uint64_t count = c.count ? c.count : c.pieces.size();
        expectRefused(c.what, c.message, [&](const char* path) {
            return writeVtuFile(c.pieces.data(), count, c.byteOrder, path);
        });
    }

    // Argument checks, in their order.
    GqPiece* const pieces[] = {good};
    // Each call mends one argument of the call before and leaves the later ones bad, so the
    // message names the first check that still fails: pointer, count, then file name, all ahead of
    // byte order 9.
    EXPECT_FALSE(writeVtuFile(nullptr, 0, 9, ""));
    EXPECT_EQ(lastError(), "writeVtuFile: piece array pointer is null");
    EXPECT_FALSE(writeVtuFile(pieces, 0, 9, ""));
    EXPECT_EQ(lastError(), "writeVtuFile: number of pieces is equal to zero");
    EXPECT_FALSE(writeVtuFile(pieces, 1, 9, ""));
    EXPECT_EQ(lastError(), "writeVtuFile: No filename is given");
    // A null name gets the same message as an empty one.
    EXPECT_FALSE(writeVtuFile(pieces, 1, 9, nullptr));
    EXPECT_EQ(lastError(), "writeVtuFile: No filename is given");
}

TEST_F(WriterFailure, CollectionWriterRefusals) {
    GqPvdItem* a = item(0.5f, 0, "a.vtu");
    const std::vector<GqPvdItem*> firstNull = {nullptr, a};
    const std::vector<GqPvdItem*> laterNull = {a, nullptr};
    const std::vector<GqPvdItem*> one = {a};
    struct Case {
        const char* what;
        // Points at the vectors above, which outlive the table.
        const std::vector<GqPvdItem*>* items;
        uint32_t byteOrder;
        const char* message;
    };
    const Case cases[] = {
        {"first entry null", &firstNull, 0, "WritePvdFile: Array pointer is null"},
        {"later entry null, before the byte order", &laterNull, 5,
         "WritePvdFile: Array pointer is null"},
        {"byte order 5", &one, 5, "Unknown ByteOrder"},
    };
    for (const Case& c : cases) {
        expectRefused(c.what, c.message, [&](const char* path) {
            return writePvdFile(c.items->data(), c.items->size(), c.byteOrder, path);
        });
    }

    // Argument checks, in their order: the file name comes first here.
    EXPECT_FALSE(writePvdFile(nullptr, 0, 9, ""));
    EXPECT_EQ(lastError(), "WritePvdFile: No filename is given");
    EXPECT_FALSE(writePvdFile(nullptr, 0, 9, nullptr));
    EXPECT_EQ(lastError(), "WritePvdFile: No filename is given");
    EXPECT_FALSE(writePvdFile(nullptr, 1, 9, "x.pvd"));
    EXPECT_EQ(lastError(), "WritePvdFile: Array pointer is null");
    // Null pointer and zero count together: the pointer is reported, so the count is checked after
    // it.
    EXPECT_FALSE(writePvdFile(nullptr, 0, 9, "x.pvd"));
    EXPECT_EQ(lastError(), "WritePvdFile: Array pointer is null");
    // A valid pointer lets the zero count show. This message starts with a lower-case letter,
    // unlike the others of this writer, and the comparison is exact.
    EXPECT_FALSE(writePvdFile(one.data(), 0, 9, "x.pvd"));
    EXPECT_EQ(lastError(), "writePvdFile: number of items is equal to zero");
    // The name is relative to the working directory, not to dir_, so this also needs that no x.pvd
    // lay there before the test.
    EXPECT_FALSE(exists("x.pvd"));
}

// A file that cannot be opened is reported, where it used to pass as
// written.
TEST_F(WriterFailure, UnopenableFileIsReported) {
    GqPiece* const pieces[] = {complete()};
    // The directory "missing" is never created, so opening fails although all arguments are valid.
    const std::string path = dir_.file("missing/out.vtu");
    EXPECT_FALSE(writeVtuFile(pieces, 1, 0, path.c_str()));
    EXPECT_EQ(lastError(), "saveXmlDocument: cannot open '" + path + "': " + missingDirectoryReason());
    GqPvdItem* const items[] = {item(1, 1, "a.vtu")};
    // The same path through the other writer must give the same message, prefix included.
    EXPECT_FALSE(writePvdFile(items, 1, 0, path.c_str()));
    EXPECT_EQ(lastError(), "saveXmlDocument: cannot open '" + path + "': " + missingDirectoryReason());
}

}  // namespace
