// SPDX-License-Identifier: BSD-3-Clause
// Sixteen threads use the library at once, as the ranks of a host's
// threaded output would: each makes its own records and writes its own
// files again and again, and fails calls in between. Each thread must see
// exactly its own errors, its message must stay readable while the others
// go on, and every file must be exactly the one the thread asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gridquill.h"
#include "support/files.h"
#include "support/last_error.h"
#include "support/reasons.h"
#include "vtk/writer_fixture.h"

using namespace gridquill::testing;

namespace {

// Runs one worker per thread through repeated rounds of creating records, provoking errors,
// writing a grid and a collection, and deleting the records. The data, names and error texts are
// derived from the thread and round numbers, so a result that leaked from another thread would not
// match. The expected files are composed here as strings and compared whole. Workers only collect
// their failures; the test reports them after joining the threads, and then checks that the main
// thread holds no error.
constexpr int kThreads = 16;
constexpr int kRounds = 12;

// Six decimals, as the writer is expected to print them: -1.25 * 15 gives "-18.750000". Thread 0
// yields a negative zero, which prints as "-0.000000" and must keep its sign in the file.
std::string fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// What one thread does and checks; failures are collected, not asserted,
// so that the main thread reports them.
class Worker {
public:
    Worker(int id, const std::string& directory) : id_(id), directory_(directory) {}

    // The wait ends only when kThreads workers have arrived, so starting fewer would leave the
    // others spinning for good.
    void run(std::atomic<int>& ready) {
        // All threads start together, so that their calls overlap.
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) oneRound(round);
    }

    const std::vector<std::string>& problems() const { return problems_; }

private:
    // Appends without a lock, which holds as long as one thread runs each worker and problems() is
    // read after the join.
    void expect(bool condition, const std::string& what) {
        if (!condition) problems_.push_back("thread " + std::to_string(id_) + ": " + what);
    }
    void expectError(const std::string& expected, const std::string& what) {
        const std::string held = lastError();
        expect(held == expected, what + ": last error \"" + held + "\", expected \"" + expected + "\"");
    }

    void oneRound(int round) {
        const std::string tag = std::to_string(id_) + "-" + std::to_string(round);
        // Values that differ between threads and rounds.
        const std::vector<double> points = {static_cast<double>(id_), round + 0.5, -1.25 * id_};
        const std::vector<std::int64_t> connectivity = {id_, round};
        // Both length and content depend on the thread: thread 3 in round 5 has 67 values, each
        // 3005.
        const std::vector<std::int32_t> ids(64 + id_, id_ * 1000 + round);
        const std::string name = "result " + tag;

        GqDataArray* arrays[5] = {};
        bool ok = createTextDataArray(points.data(), points.size(), "p", GQ_DATA_TYPE_FLOAT64, 0, 3,
                                      &arrays[0]) &&
                  createAppendedDataArray(connectivity.data(), connectivity.size(), "c",
                                          GQ_DATA_TYPE_INT64, 0, 1, &arrays[1]) &&
                  createTextDataArray(connectivity.data(), 1, "o", GQ_DATA_TYPE_INT64, 0, 1,
                                      &arrays[2]) &&
                  createTextDataArray(&id_, 1, "t", GQ_DATA_TYPE_INT32, 0, 1, &arrays[3]) &&
                  createAppendedDataArray(ids.data(), ids.size(), name.c_str(), GQ_DATA_TYPE_INT32,
                                          1, 1, &arrays[4]);
        expect(ok, "creating the arrays failed: " + lastError());
        expectError("<none>", "after creating the arrays");

        // A failing call, then a check that the message is this thread's.
        const std::string missing = directory_ + "/missing-" + tag + "/x.vtu";
        GqPiece* piece = nullptr;
        // The counts do not follow from the array lengths: thread 4 declares 5 points over a
        // single triple. They are there to vary the header, and expectedGrid() wants them written
        // as given.
        ok = createPiece(&piece) && setPieceNrPoints(piece, 1 + id_) &&
             setPieceNrCells(piece, 2 + round) && setPiecePointDataArray(piece, arrays[0]) &&
             setPieceCellsConnectivityDataArray(piece, arrays[1]) &&
             setPieceCellsOffsetDataArray(piece, arrays[2]) &&
             setPieceCellsTypesDataArray(piece, arrays[3]) &&
             addPiecePointResultDataArray(piece, arrays[4]);
        expect(ok, "building the piece failed: " + lastError());
        expect(!writeVtuFile(&piece, 1, 0, missing.c_str()), "writing into a missing directory");
        // The path carries the thread and round, so another thread's open error could not pass for
        // this one.
        const std::string openError =
            "saveXmlDocument: cannot open '" + missing + "': " + missingDirectoryReason();
        expectError(openError, "after writing into a missing directory");

        // The message stays as it was while other threads fail and succeed.
        const char* held = nullptr;
        expect(getLastErrorMessage(&held) && held != nullptr, "no message held");
        for (int i = 0; i < 50; ++i) std::this_thread::yield();
        // Compares the text behind the pointer fetched before the yields, not a fresh lookup, so a
        // buffer that another thread had overwritten would show.
        expect(held != nullptr && openError == held, "the held message changed under the thread");

        // The rejected zero must also leave the earlier count in place, since the grid written
        // below is expected to declare 1 + id_ points.
        expect(!setPieceNrPoints(piece, 0), "a zero point count was accepted");
        expectError("setPieceNrPoints: number of points is equal to zero", "after a zero count");
        // Starts as a known pointer, not null, so that a failed create that stored anything else,
        // null included, is noticed.
        GqDataArray* untouched = arrays[0];
        expect(!createTextDataArray(points.data(), 1, "x", 10 + id_, 0, 1, &untouched),
               "an unknown type was accepted");
        expect(untouched == arrays[0], "a failed create wrote its out-parameter");
        expectError("Unknown DataType", "after an unknown type");

        const std::string vtuPath = directory_ + "/grid-" + std::to_string(id_) + ".vtu";
        // Neighbouring threads use opposite byte orders in the same round, and each thread
        // alternates: thread 3 passes 1 in round 4 and 0 in round 5.
        const std::uint32_t byteOrder = (id_ + round) % 2;
        expect(writeVtuFile(&piece, 1, byteOrder, vtuPath.c_str()),
               "writing the grid failed: " + lastError());
        expectError("<none>", "after writing the grid");
        expect(readFile(vtuPath) == expectedGrid(points, connectivity, ids, name, round, byteOrder),
               "grid file " + tag + " differs");

        GqPvdItem* items[2] = {};
        // Only text for the collection entry: the grid itself goes to a path without the round, so
        // no file of this name is written here.
        const std::string file = "grid-" + tag + ".vtu";
        ok = createPvdItem(static_cast<float>(round), id_, file.c_str(), &items[0]) &&
             createPvdItem(0.5f, -id_, "", &items[1]);
        expect(ok, "creating the items failed: " + lastError());
        // The values run from 2 for thread 0 to 17 for thread 15, all of which must be refused.
        expect(!writePvdFile(items, 2, 2 + id_, "x.pvd"), "an unknown byte order was accepted");
        expectError("Unknown ByteOrder", "after an unknown byte order");
        const std::string pvdPath = directory_ + "/series-" + std::to_string(id_) + ".pvd";
        expect(writePvdFile(items, 2, 0, pvdPath.c_str()), "writing the collection failed");
        expect(readFile(pvdPath) == expectedCollection(file, round),
               "collection file " + tag + " differs");

        // The piece goes before the arrays it was given, and the arrays go only after the last
        // write that uses them.
        for (GqPvdItem* item : items) deletePvdItem(item);
        deletePiece(piece);
        for (GqDataArray* array : arrays) deleteDataArray(array);
        expectError("<none>", "after the deletes");
    }

    // Composes the document with the fixed element names the writer is expected to use in place of
    // "p", "c", "o" and "t". The second appended array starts at offset 24: an 8-byte length plus
    // 16 bytes for two Int64 values. For thread 3 the length in front of ids is 4 * 67 = 268. The
    // byte order applies to these lengths as well as to the values.
    std::string expectedGrid(const std::vector<double>& points,
                             const std::vector<std::int64_t>& connectivity,
                             const std::vector<std::int32_t>& ids, const std::string& name,
                             int round, std::uint32_t byteOrder) const {
        const bool big = byteOrder == GQ_BYTE_ORDER_BIG_ENDIAN;
        return std::string("<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"") +
               (big ? "BigEndian" : "LittleEndian") +
               "\" header_type=\"UInt64\">\n"
               "\t<UnstructuredGrid>\n"
               "\t\t<Piece NumberOfPoints=\"" +
               std::to_string(1 + id_) + "\" NumberOfCells=\"" + std::to_string(2 + round) +
               "\">\n"
               "\t\t\t<Points>\n"
               "\t\t\t\t<DataArray Name=\"points\" type=\"Float64\" format=\"Ascii\" "
               "NumberOfComponents=\"3\">" +
               fixed(points[0]) + " " + fixed(points[1]) + " " + fixed(points[2]) +
               "</DataArray>\n"
               "\t\t\t</Points>\n"
               "\t\t\t<Cells>\n"
               "\t\t\t\t<DataArray Name=\"connectivity\" type=\"Int64\" format=\"Appended\" "
               "NumberOfComponents=\"1\" offset=\"0\"/>\n"
               "\t\t\t\t<DataArray Name=\"offsets\" type=\"Int64\" format=\"Ascii\" "
               "NumberOfComponents=\"1\">" +
               std::to_string(id_) +
               "</DataArray>\n"
               "\t\t\t\t<DataArray Name=\"types\" type=\"Int32\" format=\"Ascii\" "
               "NumberOfComponents=\"1\">" +
               std::to_string(id_) +
               "</DataArray>\n"
               "\t\t\t</Cells>\n"
               "\t\t\t<PointData Scalars=\"" +
               name +
               "\">\n"
               "\t\t\t\t<DataArray Name=\"" +
               name +
               "\" type=\"Int32\" format=\"Appended\" NumberOfComponents=\"1\" offset=\"24\"/>\n"
               "\t\t\t</PointData>\n"
               "\t\t\t<CellData/>\n"
               "\t\t</Piece>\n"
               "\t</UnstructuredGrid>\n"
               "\t<AppendedData encoding=\"raw\">_" +
               (big ? be64(16) + beBytes(connectivity) + be64(4 * ids.size()) + beBytes(ids)
                    : le64(16) + leBytes(connectivity) + le64(4 * ids.size()) + leBytes(ids)) +
               "</AppendedData>\n</VTKFile>\n\n";
    }

    // The header is fixed to LittleEndian because oneRound() passes byte order 0 for the
    // collection in every round.
    std::string expectedCollection(const std::string& file, int round) const {
        return "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" "
               "header_type=\"UInt64\">\n"
               "\t<Collection>\n"
               "\t\t<DataSet timestep=\"" +
               fixed(round) + "\" part=\"" + std::to_string(id_) + "\" file=\"" + file +
               "\"/>\n"
               "\t\t<DataSet timestep=\"0.500000\" part=\"" +
               std::to_string(-id_) +
               "\" file=\"\"/>\n"
               "\t</Collection>\n"
               "</VTKFile>\n\n";
    }

    // Exactly 32 bits wide, since its address is passed as the data of a one-value Int32 array.
    const std::int32_t id_;
    const std::string directory_;
    std::vector<std::string> problems_;
};

TEST(Threads, EachThreadSeesItsOwnErrorsAndGetsItsOwnFiles) {
    ScratchDir dir;
    std::vector<Worker> workers;
    // All workers are added before any thread starts: growing the vector later would move them and
    // leave the threads with dangling pointers.
    for (int id = 0; id < kThreads; ++id) workers.emplace_back(id, dir.path().string());
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (Worker& worker : workers) {
        threads.emplace_back([&ready, w = &worker] { w->run(ready); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const Worker& worker : workers) {
        for (const std::string& problem : worker.problems()) ADD_FAILURE() << problem;
    }
    // The main thread made no failing call: its slot is still empty.
    EXPECT_EQ(lastError(), "<none>");
}

}  // namespace
