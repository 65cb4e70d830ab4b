// SPDX-License-Identifier: BSD-3-Clause
// Out of memory, the way SQLite tests it: every call is run again and again
// with its first, second, third... heap request failing, until it makes
// fewer requests than the one that would fail. Each failing run must return
// false with the runtime's text as the last error, leave the host's
// out-parameter and records as they were, touch no file, and give back
// every block it took.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "failing_heap.h"
#include "gridquill.h"
#include "support/files.h"
#include "support/last_error.h"

using namespace gridquill::testing;
using heap::Failure;

namespace {

const char kOutOfMemory[] = "std::bad_alloc";
// What the last error holds when even the copy of the message finds no
// memory, which happens when the heap stays exhausted.
const char kNoMemoryForMessage[] = "Out of memory while recording the error message";

// A name long enough that no string keeps it inline.
const char kLongName[] = "a name long enough to need a heap block of its own";

std::vector<Failure> failureModes() { return {Failure::Once, Failure::FromThenOn}; }

const char* nameOf(Failure mode) { return mode == Failure::Once ? "once" : "from then on"; }

// One run of a call with request n failing.
struct Attempt {
    bool result;
    heap::Counts counts;
    std::int64_t liveBefore;
    std::int64_t liveAfter;
    // Held without a heap block of its own, so that it does not show in
    // the count of live blocks.
    char error[128];
};

Attempt attemptFailing(std::uint64_t n, Failure mode, const std::function<bool()>& call) {
    // A held error is replaced by a failing call, so the slot's own copy
    // neither grows nor shrinks the heap between the two counts.
    provokeError();
    Attempt run{};
    run.liveBefore = heap::liveBlocks();
    heap::arm(n, mode);
    run.result = call();
    run.counts = heap::disarm();
    run.liveAfter = heap::liveBlocks();
    std::snprintf(run.error, sizeof run.error, "%s", lastError().c_str());
    return run;
}

// Runs `call` with request 1, 2, 3, ... failing until a run needs fewer
// requests. prepare() makes the state of one run, check(run) looks at what
// it left, cleanUp() frees what it made; after that every block taken must
// be back, unless the call succeeded and `successKeeps` (a list that grew).
// Returns the number of runs in which a request failed.
std::uint64_t failEachRequest(const std::string& what, Failure mode,
                              const std::function<void()>& prepare,
                              const std::function<bool()>& call,
                              const std::function<void(const Attempt&)>& check,
                              const std::function<void()>& cleanUp, bool successKeeps = false) {
    std::uint64_t injected = 0;
    for (std::uint64_t n = 1;; ++n) {
        SCOPED_TRACE(what + ", request " + std::to_string(n) + " failing " + nameOf(mode));
        provokeError();
        const std::int64_t start = heap::liveBlocks();
        prepare();
        const Attempt run = attemptFailing(n, mode, call);
        if (run.counts.failed != 0) ++injected;
        if (!run.result) {
            EXPECT_NE(run.counts.failed, 0u) << "failed without an injected failure";
            if (mode == Failure::Once) {
                EXPECT_STREQ(run.error, kOutOfMemory);
                EXPECT_EQ(run.liveAfter, run.liveBefore) << "blocks leaked by a failed call";
            } else {
                // The old message is given back even when no copy of the
                // new one can be made.
                const bool recorded = std::string(run.error) == kOutOfMemory;
                EXPECT_TRUE(recorded || std::string(run.error) == kNoMemoryForMessage)
                    << run.error;
                EXPECT_EQ(run.liveAfter, run.liveBefore - (recorded ? 0 : 1))
                    << "blocks leaked by a failed call";
            }
        } else {
            EXPECT_STREQ(run.error, "<none>");
        }
        check(run);
        cleanUp();
        provokeError();
        if (::testing::Test::HasFailure()) return injected;
        if (!(run.result && successKeeps)) {
            EXPECT_EQ(heap::liveBlocks(), start) << "blocks not given back after the run";
        }
        if (run.counts.failed == 0) {
            EXPECT_TRUE(run.result);
            if (injected == 0) return 0;
            std::printf("[ injected ] %s, failing %s: %llu of %llu requests%s\n", what.c_str(),
                        nameOf(mode), static_cast<unsigned long long>(injected),
                        static_cast<unsigned long long>(run.counts.requests),
                        heap::countsMalloc() ? "" : " (operator new only)");
            return injected;
        }
    }
}

// A small document around one array: the array in all four structural
// places of one piece. Written without injected failures.
std::string fileAround(const GqDataArray* array, const std::string& path) {
    GqPiece* piece = nullptr;
    if (!createPiece(&piece)) return "failed: " + lastError();
    setPieceNrPoints(piece, 1);
    setPieceNrCells(piece, 1);
    setPiecePointDataArray(piece, array);
    setPieceCellsConnectivityDataArray(piece, array);
    setPieceCellsOffsetDataArray(piece, array);
    setPieceCellsTypesDataArray(piece, array);
    const bool written = writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str());
    deletePiece(piece);
    return written ? readFile(path) : "failed: " + lastError();
}

// Guards the rest: a tool that puts its own allocator in place of the test
// binary's (valgrind without --soname-synonyms=somalloc=nouserintercepts)
// would otherwise let every run pass without a single injected failure.
// Kept in a volatile, so that the compiler cannot drop the requests.
void* volatile keep = nullptr;

TEST(FailingHeap, FailsTheRequestItWasToldTo) {
    heap::arm(2, Failure::Once);
    keep = ::operator new(16);
    void* first = keep;
    bool threw = false;
    try {
        keep = ::operator new(16);
        ::operator delete(keep);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    const heap::Counts counts = heap::disarm();
    ::operator delete(first);
    EXPECT_TRUE(threw);
    EXPECT_EQ(counts.failed, 1u);
    if (heap::countsMalloc()) {
        heap::arm(1, Failure::Once);
        keep = std::malloc(16);
        heap::disarm();
        EXPECT_EQ(keep, nullptr);
        std::free(keep);
    }
}

class OutOfMemory : public ::testing::Test {
protected:
    ScratchDir dir_;
};

// Values that need every growth path of the text encoder: wide floating
// values outgrow the room first reserved for them.
std::vector<double> wideDoubles() {
    std::vector<double> values;
    for (int i = 0; i < 40; ++i) values.push_back(i % 3 == 0 ? 1e300 / (i + 1) : -0.5 * i);
    return values;
}

TEST_F(OutOfMemory, CreateCallsLeaveTheOutParameterAndReleaseEverything) {
    const std::vector<double> doubles = wideDoubles();
    const std::vector<float> floats = {3.4e38f, -1.5f, 0.0f, 2.5e30f};
    const std::vector<std::int64_t> longs = {INT64_MIN, -1, 0, INT64_MAX};
    const std::vector<std::uint8_t> bytes = {0, 255, 7};
    GqDataArray* const kUntouchedArray = reinterpret_cast<GqDataArray*>(0x1234);
    GqPiece* const kUntouchedPiece = reinterpret_cast<GqPiece*>(0x2345);
    GqPvdItem* const kUntouchedItem = reinterpret_cast<GqPvdItem*>(0x3456);

    struct ArrayCase {
        const char* what;
        bool appended;
        const void* data;
        std::uint64_t size;
        std::int32_t type;
        const char* name;
    };
    const ArrayCase arrayCases[] = {
        {"createTextDataArray Float64", false, doubles.data(), doubles.size(),
         GQ_DATA_TYPE_FLOAT64, kLongName},
        {"createTextDataArray Float32", false, floats.data(), floats.size(), GQ_DATA_TYPE_FLOAT32,
         "short"},
        {"createTextDataArray Int64", false, longs.data(), longs.size(), GQ_DATA_TYPE_INT64,
         kLongName},
        {"createTextDataArray UInt8", false, bytes.data(), bytes.size(), GQ_DATA_TYPE_UINT8, ""},
        {"createAppendedDataArray", true, doubles.data(), doubles.size(), GQ_DATA_TYPE_FLOAT64,
         kLongName},
    };
    for (const Failure mode : failureModes()) {
        for (const ArrayCase& c : arrayCases) {
            GqDataArray* array = kUntouchedArray;
            const auto create = [&] {
                return c.appended ? createAppendedDataArray(c.data, c.size, c.name, c.type, 2, 3,
                                                            &array)
                                  : createTextDataArray(c.data, c.size, c.name, c.type, 2, 3,
                                                        &array);
            };
            // What the array must write like, made without failures.
            ASSERT_TRUE(create());
            const std::string expected = fileAround(array, dir_.file("expected.vtu"));
            deleteDataArray(array);

            failEachRequest(
                c.what, mode, [&] { array = kUntouchedArray; }, create,
                [&](const Attempt& run) {
                    if (!run.result) {
                        EXPECT_EQ(array, kUntouchedArray);
                        return;
                    }
                    // A failure the call could absorb (a buffer that could
                    // not shrink) must not show in the record.
                    ASSERT_NE(array, kUntouchedArray);
                    EXPECT_TRUE(fileAround(array, dir_.file("made.vtu")) == expected);
                },
                [&] {
                    if (array != kUntouchedArray) deleteDataArray(array);
                });
        }

        GqPiece* piece = kUntouchedPiece;
        failEachRequest(
            "createPiece", mode, [&] { piece = kUntouchedPiece; }, [&] { return createPiece(&piece); },
            [&](const Attempt& run) {
                if (!run.result) {
                    EXPECT_EQ(piece, kUntouchedPiece);
                }
            },
            [&] {
                if (piece != kUntouchedPiece) deletePiece(piece);
            });

        GqPvdItem* item = kUntouchedItem;
        const std::string itemPath = dir_.file("items.pvd");
        failEachRequest(
            "createPvdItem", mode, [&] { item = kUntouchedItem; },
            [&] { return createPvdItem(0.25f, -7, kLongName, &item); },
            [&](const Attempt& run) {
                if (!run.result) {
                    EXPECT_EQ(item, kUntouchedItem);
                    return;
                }
                ASSERT_TRUE(writePvdFile(&item, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, itemPath.c_str()));
                EXPECT_NE(readFile(itemPath).find(std::string("<DataSet timestep=\"0.250000\" "
                                                              "part=\"-7\" file=\"") +
                                                  kLongName + "\"/>"),
                          std::string::npos);
            },
            [&] {
                if (item != kUntouchedItem) deletePvdItem(item);
            });
    }
}

// Each add on a list of 0 to 40 entries, so that the list's storage grows
// several times; a failed add leaves the list as it was, which the file
// written from the piece shows.
TEST_F(OutOfMemory, AddingResultArraysKeepsTheListOnFailure) {
    const std::vector<std::int32_t> values = {1, 2};
    std::vector<GqDataArray*> arrays;
    for (int i = 0; i < 41; ++i) {
        GqDataArray* array = nullptr;
        const std::string name = "r" + std::to_string(i);
        ASSERT_TRUE(createTextDataArray(values.data(), values.size(), name.c_str(),
                                        GQ_DATA_TYPE_INT32, i % 6, 1, &array));
        arrays.push_back(array);
    }
    struct ListCase {
        const char* what;
        bool (*add)(GqPiece*, const GqDataArray*);
    };
    const ListCase cases[] = {
        {"addPiecePointResultDataArray", addPiecePointResultDataArray},
        {"addPieceCellResultDataArray", addPieceCellResultDataArray},
    };
    const std::string path = dir_.file("list.vtu");
    const auto written = [&](GqPiece* piece) {
        return writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str())
                   ? readFile(path)
                   : "failed: " + lastError();
    };
    const auto newPiece = [&] {
        GqPiece* piece = nullptr;
        EXPECT_TRUE(createPiece(&piece));
        setPiecePointDataArray(piece, arrays[0]);
        setPieceCellsConnectivityDataArray(piece, arrays[0]);
        setPieceCellsOffsetDataArray(piece, arrays[0]);
        setPieceCellsTypesDataArray(piece, arrays[0]);
        return piece;
    };
    for (const Failure mode : failureModes()) {
        for (const ListCase& c : cases) {
            // The piece under test and its twin, which is grown without failures.
            GqPiece* piece = newPiece();
            GqPiece* twin = newPiece();
            for (std::size_t length = 0; length + 1 < arrays.size(); ++length) {
                const std::string before = written(twin);
                ASSERT_TRUE(c.add(twin, arrays[length]));
                const std::string after = written(twin);
                failEachRequest(
                    std::string(c.what) + " on " + std::to_string(length) + " entries", mode,
                    [] {}, [&] { return c.add(piece, arrays[length]); },
                    [&](const Attempt& run) {
                        EXPECT_TRUE(written(piece) == (run.result ? after : before));
                    },
                    [] {}, true);
                if (HasFailure()) break;
            }
            deletePiece(piece);
            deletePiece(twin);
        }
    }
    for (GqDataArray* array : arrays) deleteDataArray(array);
}

// Documents whose trees outgrow the arena's first block many times over, so
// that the document itself, its heap blocks, the list of appended arrays,
// the resolved names and the file's buffer are all requested during the
// write.
class OutOfMemoryWrites : public OutOfMemory {
protected:
    OutOfMemoryWrites() {
        static const std::vector<double> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        static const std::vector<std::int64_t> cells = {0, 1, 2, 3};
        static const std::vector<float> results = {0.5f, -1.25f, 3.0f, 4.0f};
        points_ = text(points.data(), points.size(), GQ_DATA_TYPE_FLOAT64, "points");
        cells_ = text(cells.data(), cells.size(), GQ_DATA_TYPE_INT64, "cells");
        for (int p = 0; p < 4; ++p) {
            GqPiece* piece = nullptr;
            EXPECT_TRUE(createPiece(&piece));
            pieces_.push_back(piece);
            setPieceNrPoints(piece, 4);
            setPieceNrCells(piece, 1);
            setPiecePointDataArray(piece, points_);
            setPieceCellsConnectivityDataArray(piece, cells_);
            setPieceCellsOffsetDataArray(piece, cells_);
            setPieceCellsTypesDataArray(piece, cells_);
            for (int i = 0; i < 200; ++i) {
                const std::string name = std::string(kLongName) + " " + std::to_string(i);
                GqDataArray* result = nullptr;
                if (i % 2 == 0) {
                    EXPECT_TRUE(createAppendedDataArray(results.data(), results.size(),
                                                        name.c_str(), GQ_DATA_TYPE_FLOAT32,
                                                        i % 6, 1, &result));
                } else {
                    EXPECT_TRUE(createTextDataArray(results.data(), results.size(), name.c_str(),
                                                    GQ_DATA_TYPE_FLOAT32, i % 6, 1, &result));
                }
                arrays_.push_back(result);
                (i % 3 ? addPiecePointResultDataArray : addPieceCellResultDataArray)(piece,
                                                                                     result);
            }
        }
        for (int i = 0; i < 3000; ++i) {
            GqPvdItem* item = nullptr;
            const std::string file = "step-" + std::to_string(i) + ".vtu";
            EXPECT_TRUE(createPvdItem(0.001f * static_cast<float>(i), i % 4, file.c_str(), &item));
            items_.push_back(item);
        }
    }
    ~OutOfMemoryWrites() override {
        for (GqPiece* piece : pieces_) deletePiece(piece);
        for (GqDataArray* array : arrays_) deleteDataArray(array);
        for (GqPvdItem* item : items_) deletePvdItem(item);
        deleteDataArray(points_);
        deleteDataArray(cells_);
    }

    GqDataArray* text(const void* data, std::uint64_t size, std::int32_t type, const char* name) {
        GqDataArray* array = nullptr;
        EXPECT_TRUE(createTextDataArray(data, size, name, type, 0, 1, &array));
        return array;
    }

    struct WriteCase {
        const char* what;
        std::function<bool(const char*)> write;
    };
    std::vector<WriteCase> writeCases() {
        return {
            {"writeVtuFile",
             [this](const char* path) {
                 return writeVtuFile(pieces_.data(), pieces_.size(), GQ_BYTE_ORDER_BIG_ENDIAN,
                                     path);
             }},
            {"writePvdFile",
             [this](const char* path) {
                 return writePvdFile(items_.data(), items_.size(), GQ_BYTE_ORDER_LITTLE_ENDIAN,
                                     path);
             }},
        };
    }

    // Every failing run must leave the name as it found it: absent, or
    // holding the old bytes.
    void failEachRequestOfEachWrite(bool existing) {
        const std::string old = "the previous file, which a failed write must leave alone\n";
        for (const Failure mode : failureModes()) {
            for (const WriteCase& c : writeCases()) {
                const std::string path = dir_.file(std::string(c.what) + " output file");
                ASSERT_TRUE(c.write(path.c_str())) << lastError();
                const std::string expected = readFile(path);
                ASSERT_GT(expected.size(), std::size_t{150000});
                std::remove(path.c_str());
                failEachRequest(
                    std::string(c.what) + (existing ? " over an existing file" : ""), mode,
                    [&] {
                        if (existing) writeFile(path, old);
                    },
                    [&] { return c.write(path.c_str()); },
                    [&](const Attempt& run) {
                        if (run.result) {
                            EXPECT_TRUE(readFile(path) == expected);
                        } else if (existing) {
                            EXPECT_EQ(readFile(path), old) << "the existing file was touched";
                        } else {
                            EXPECT_FALSE(exists(path)) << "a file was left behind";
                        }
                        EXPECT_TRUE(temporaryFilesIn(dir_.path().string()).empty())
                            << "a temporary file was left behind";
                    },
                    [&] { std::remove(path.c_str()); });
            }
        }
    }

    GqDataArray* points_ = nullptr;
    GqDataArray* cells_ = nullptr;
    std::vector<GqPiece*> pieces_;
    std::vector<GqDataArray*> arrays_;
    std::vector<GqPvdItem*> items_;
};

TEST_F(OutOfMemoryWrites, AFailedWriteLeavesNoFile) { failEachRequestOfEachWrite(false); }

TEST_F(OutOfMemoryWrites, AFailedWriteLeavesAnExistingFileAlone) {
    failEachRequestOfEachWrite(true);
}

}  // namespace
