// SPDX-License-Identifier: BSD-3-Clause
// Writes only read their records: eight threads write the same pieces
// (text arrays, appended arrays over one host buffer, an array shared by
// two pieces) and the same collection items at once, each to its own files,
// and every file must be byte for byte the one a single thread writes.
// Under ThreadSanitizer any write to a shared record shows as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gridquill.h"
#include "support/files.h"
#include "support/last_error.h"

using namespace gridquill::testing;

namespace {

// Builds one set of arrays, pieces and collection items on the main thread, writes a grid file and
// a collection file from them once as references, and then lets the threads repeat both writes and
// compare what they read back. The threads start together on a shared counter and note mismatches
// in a list of their own. They are joined before the lists are read and the records deleted.
constexpr int kThreads = 8;
constexpr int kRounds = 20;

TEST(SharedRecords, ConcurrentWritesOfTheSameRecordsGiveTheSameBytes) {
    ScratchDir dir;
    const std::vector<double> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<std::int64_t> connectivity = {0, 1, 2, 3};
    const std::vector<std::int64_t> offsets = {4};
    const std::vector<std::uint8_t> types = {10};
    std::vector<float> temperature(4096);
    for (std::size_t i = 0; i < temperature.size(); ++i) temperature[i] = 0.25f * i;

    GqDataArray *p = nullptr, *c = nullptr, *o = nullptr, *t = nullptr, *T = nullptr;
    ASSERT_TRUE(createAppendedDataArray(points.data(), points.size(), "p", GQ_DATA_TYPE_FLOAT64,
                                        0, 3, &p)) << lastError();
    ASSERT_TRUE(createTextDataArray(connectivity.data(), 4, "c", GQ_DATA_TYPE_INT64, 0, 1, &c));
    ASSERT_TRUE(createTextDataArray(offsets.data(), 1, "o", GQ_DATA_TYPE_INT64, 0, 1, &o));
    ASSERT_TRUE(createAppendedDataArray(types.data(), 1, "t", GQ_DATA_TYPE_UINT8, 0, 1, &t));
    // 4096 values at 1024 components each make 4 tuples, one for each of the 4 points the pieces
    // declare.
    ASSERT_TRUE(createAppendedDataArray(temperature.data(), temperature.size(), "T",
                                        GQ_DATA_TYPE_FLOAT32, GQ_DATA_ATTRIBUTE_SCALARS, 1024, &T));
    GqPiece* pieces[2] = {};
    for (GqPiece*& piece : pieces) {
        ASSERT_TRUE(createPiece(&piece) && setPieceNrPoints(piece, 4) &&
                    setPieceNrCells(piece, 1) && setPiecePointDataArray(piece, p) &&
                    setPieceCellsConnectivityDataArray(piece, c) &&
                    setPieceCellsOffsetDataArray(piece, o) && setPieceCellsTypesDataArray(piece, t) &&
                    addPiecePointResultDataArray(piece, T))
            << lastError();
    }
    GqPvdItem* items[2] = {};
    ASSERT_TRUE(createPvdItem(0.5f, 1, "a.vtu", &items[0]) &&
                createPvdItem(-2.0f, 7, "b.vtu", &items[1]));

    ASSERT_TRUE(writeVtuFile(pieces, 2, GQ_BYTE_ORDER_BIG_ENDIAN, dir.file("one.vtu").c_str()));
    ASSERT_TRUE(writePvdFile(items, 2, GQ_BYTE_ORDER_LITTLE_ENDIAN, dir.file("one.pvd").c_str()));
    const std::string grid = readFile(dir.file("one.vtu"));
    // The payload alone is 4096 * 4 = 16384 bytes; a reference no longer than that, such as an
    // empty read, would make the later comparisons worthless.
    ASSERT_GT(grid.size(), temperature.size() * sizeof(float));
    const std::string collection = readFile(dir.file("one.pvd"));
    EXPECT_EQ(collection,
              "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" "
              "header_type=\"UInt64\">\n"
              "\t<Collection>\n"
              "\t\t<DataSet timestep=\"0.500000\" part=\"1\" file=\"a.vtu\"/>\n"
              "\t\t<DataSet timestep=\"-2.000000\" part=\"7\" file=\"b.vtu\"/>\n"
              "\t</Collection>\n"
              "</VTKFile>\n\n");

    std::atomic<int> ready{0};
    // Sized before the threads start, so each thread appends to its own element without a lock and
    // the outer vector never reallocates.
    std::vector<std::vector<std::string>> problems(kThreads);
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        // id is copied because the loop goes on changing it; the rest is captured by reference and
        // must live until the joins below.
        threads.emplace_back([&, id] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            const std::string vtu = dir.file("grid-" + std::to_string(id) + ".vtu");
            const std::string pvd = dir.file("series-" + std::to_string(id) + ".pvd");
            for (int round = 0; round < kRounds; ++round) {
                // The file is read only when the write reports success. From the second round on,
                // the name already holds the previous round's file, so replacing is covered too.
                if (!writeVtuFile(pieces, 2, GQ_BYTE_ORDER_BIG_ENDIAN, vtu.c_str()) ||
                    readFile(vtu) != grid) {
                    problems[id].push_back("round " + std::to_string(round) + ": " + vtu);
                }
                if (!writePvdFile(items, 2, GQ_BYTE_ORDER_LITTLE_ENDIAN, pvd.c_str()) ||
                    readFile(pvd) != collection) {
                    problems[id].push_back("round " + std::to_string(round) + ": " + pvd);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int id = 0; id < kThreads; ++id) {
        // front() is reached only when the expectation fails, as the message is not evaluated
        // otherwise; an empty list is never asked for its first entry.
        EXPECT_TRUE(problems[id].empty()) << "thread " << id << ": " << problems[id].front();
    }

    // No thread uses the records after the joins. Each array is deleted once, though both pieces
    // refer to it.
    for (GqPiece* piece : pieces) deletePiece(piece);
    for (GqPvdItem* item : items) deletePvdItem(item);
    for (GqDataArray* array : {p, c, o, t, T}) deleteDataArray(array);
}

}  // namespace
