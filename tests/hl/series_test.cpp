// SPDX-License-Identifier: BSD-3-Clause
// The rules of a time series through the C interface: step numbering, a
// repeated (time, part), times that one 32-bit float cannot tell apart,
// empty parts, when the .pvd is rewritten, a failed rewrite, close, and
// where the messages go.
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"

using gridquill::testing::exists;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;

namespace {

// Each test drives one series handle, then checks the entries it lists, the files in a scratch
// directory and the exact text of the .pvd. The Series fixture opens the handle before a test and
// closes it after; Tetra supplies meshes whose field value shows which write made a file, and
// pvd() builds the expected collection. Errors come by two ways: error() reads the message kept on
// the handle, lastError() the one of the thread, which serves calls that have no handle to report
// through. A test that closes the series itself must set series_ to null, or TearDown would close
// it again.
std::string lastError() {
    const char* message = nullptr;
    gqhlGetLastErrorMessage(&message);
    return message ? message : "";
}

// One tetrahedron whose point field holds `value`, or an empty mesh.
class Tetra {
public:
    explicit Tetra(double value, bool empty = false) : field_{value, value, value, value} {
        mesh_.nrPoints = 4;
        // Only the cell count makes the mesh empty; its four points and all arrays stay as they
        // are.
        mesh_.nrCells = empty ? 0 : 1;
        mesh_.points = {points_, 12, GQ_DATA_TYPE_FLOAT64, 3};
        mesh_.connectivity = {connectivity_, 4, GQ_DATA_TYPE_INT64, 1};
        mesh_.offsets = {offsets_, 1, GQ_DATA_TYPE_INT64, 1};
        mesh_.types = {types_, 1, GQ_DATA_TYPE_UINT8, 1};
        fields_[0] = {"T", {field_, 4, GQ_DATA_TYPE_FLOAT64, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0};
        mesh_.pointFields = fields_;
        mesh_.nrPointFields = 1;
    }
    // mesh_ points into this object's own arrays, so a copy would refer to the original's data.
    // Deleting the copy operations also rules out moves.
    Tetra(const Tetra&) = delete;
    Tetra& operator=(const Tetra&) = delete;
    const GqhlMesh* mesh() const { return &mesh_; }

    // The file gqhlWriteVtu writes of this mesh, as every step writes it.
    std::string bytes() const {
        ScratchDir dir;
        const std::string file = dir.file("t.vtu");
        // These options must equal those of the fixture's SetUp, or the comparison with a step
        // file would fail on format alone.
        const GqhlWriteOptions text{GQHL_FORMAT_TEXT, GQ_BYTE_ORDER_LITTLE_ENDIAN};
        EXPECT_TRUE(gqhlWriteVtu(file.c_str(), &mesh_, 1, &text)) << lastError();
        return readFile(file);
    }

private:
    double points_[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    int64_t connectivity_[4] = {0, 1, 2, 3};
    // An offset is the end of a cell, not its start: the one cell uses connectivity entries 0 to
    // 3, so its offset is 4.
    int64_t offsets_[1] = {4};
    uint8_t types_[1] = {10};
    double field_[4];
    GqhlField fields_[1];
    // The braces zero the members that the constructor does not set.
    GqhlMesh mesh_{};
};

// A collection as the core writes it, of the given DataSet lines.
std::string pvd(std::initializer_list<const char*> entries) {
    // Tabs, line ends and the blank line at the end are part of the expected text, because the
    // tests compare whole files.
    std::string out =
        "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\">\n\t<Collection>\n";
    for (const char* entry : entries) out += std::string("\t\t") + entry + "\n";
    return out + "\t</Collection>\n</VTKFile>\n\n";
}

// Only the top level is listed, by bare name, and the set takes away the order of iteration.
std::set<std::string> filesIn(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// A series of dir/flow.pvd with text step files.
class Series : public ::testing::Test {
protected:
    void SetUp() override {
        const GqhlWriteOptions text{GQHL_FORMAT_TEXT, GQ_BYTE_ORDER_LITTLE_ENDIAN};
        ASSERT_TRUE(gqhlSeriesCreate(path_.c_str(), &text, &series_)) << lastError();
    }
    // Closing null succeeds, so this also suits a test that has closed the series and a SetUp that
    // failed. The result is not checked here; the tests about closing check it themselves.
    void TearDown() override { gqhlSeriesClose(series_); }

    // The mesh and part go in as arrays of length one, hence the address of the parameter.
    bool write(double time, const Tetra& tetra, int32_t part = 0) {
        return gqhlSeriesWrite(series_, time, tetra.mesh(), &part, 1);
    }
    // A null message means that the last call on the handle succeeded, and shows as "(none)".
    std::string error() const {
        const char* message = gqhlSeriesErrorMessage(series_);
        return message ? message : "(none)";
    }
    std::string entry(uint64_t i) const {
        double time = 0;
        int32_t part = 0;
        const char* file = nullptr;
        if (!gqhlSeriesEntry(series_, i, &time, &part, &file)) return "(none)";
        char text[64];
        // Nine significant digits tell any two floats apart and also show a double that was
        // narrowed: 0.2 kept as a double prints 0.2, but by way of a float it would print
        // 0.200000003.
        std::snprintf(text, sizeof text, "%.9g %d ", time, part);
        return text + std::string(file);
    }

    ScratchDir dir_;
    // Members are initialised in the order of declaration, so dir_ must stay above path_.
    std::string path_ = dir_.file("flow.pvd");
    GqhlSeries* series_ = nullptr;
};

TEST_F(Series, NumbersOneStepPerTimeAndReplacesARepeatedTimeAndPart) {
    const Tetra first(1), second(2), other(3);
    // A step number goes to each new time in order of first use, not by size: 0.5 takes 0000, the
    // smaller 0.25 takes 0001, and both parts of 0.25 share it.
    ASSERT_TRUE(write(0.5, first)) << error();
    ASSERT_TRUE(write(0.25, other, 1)) << error();
    ASSERT_TRUE(write(0.25, other, 0)) << error();
    ASSERT_TRUE(write(0.5, second)) << error();  // the same (time, part) again
    ASSERT_EQ(gqhlSeriesSize(series_), 3u);
    // The repeated write keeps the entry's place in the list instead of moving it to the end.
    EXPECT_EQ(entry(0), "0.5 0 flow-0000-0.vtu");
    EXPECT_EQ(entry(1), "0.25 1 flow-0001-1.vtu");
    EXPECT_EQ(entry(2), "0.25 0 flow-0001-0.vtu");
    // The two meshes differ in their field value, 1 against 2, so equal bytes prove that the
    // second write won.
    EXPECT_EQ(readFile(dir_.file("flow-0000-0.vtu")), second.bytes()) << "written whole again";
    ASSERT_TRUE(gqhlSeriesFlush(series_)) << error();
    EXPECT_EQ(readFile(path_),
              pvd({"<DataSet timestep=\"0.500000\" part=\"0\" file=\"flow-0000-0.vtu\"/>",
                   "<DataSet timestep=\"0.250000\" part=\"1\" file=\"flow-0001-1.vtu\"/>",
                   "<DataSet timestep=\"0.250000\" part=\"0\" file=\"flow-0001-0.vtu\"/>"}));
}

TEST_F(Series, RefusesATimeThatOnlyADoubleTellsFromAListedOne) {
    const Tetra tetra(1);
    ASSERT_TRUE(write(100000.0, tetra)) << error();
    ASSERT_TRUE(gqhlSeriesFlush(series_)) << error();
    // Both snapshots are taken after a flush, so a later difference can come only from the refused
    // calls.
    const std::string listed = readFile(path_);
    const std::set<std::string> files = filesIn(dir_);
    // 100000.001 is 100000 as a float. Every call that takes a time refuses
    // it, for any part, and names both times.
    const double time = 100000.001;
    char name[64];
    struct Call {
        const char* name;
        // The lambdas below capture nothing and so convert to plain function pointers; that is why
        // the mesh is passed as an argument.
        bool (*run)(GqhlSeries*, double, const Tetra&);
    };
    const Call calls[] = {
        {"gqhlSeriesWrite",
         [](GqhlSeries* s, double t, const Tetra& m) {
             // Part 1 is not listed yet. It is refused all the same, because the clash is between
             // the times alone.
             const int32_t part = 1;
             return gqhlSeriesWrite(s, t, m.mesh(), &part, 1);
         }},
        {"gqhlSeriesWriteFile",
         [](GqhlSeries* s, double t, const Tetra& m) {
             return gqhlSeriesWriteFile(s, t, m.mesh(), 0);
         }},
        {"gqhlSeriesAdd",
         [](GqhlSeries* s, double t, const Tetra&) {
             return gqhlSeriesAdd(s, t, 0, "other.vtu");
         }},
        {"gqhlSeriesStepFileName",
         [](GqhlSeries* s, double t, const Tetra&) {
             char buffer[64];
             return gqhlSeriesStepFileName(s, t, 2, buffer, sizeof buffer, nullptr);
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_FALSE(call.run(series_, time, tetra));
        const std::string message = error();
        // The message starts with the name of the function called, then gives the refused time;
        // the listed time comes later in the text.
        EXPECT_EQ(message.rfind(std::string(call.name) + ": time 100000.001 ", 0), 0u) << message;
        EXPECT_NE(message.find(" has time 100000, "), std::string::npos) << message;
    }
    EXPECT_EQ(gqhlSeriesSize(series_), 1u);
    EXPECT_EQ(filesIn(dir_), files) << "nothing written";
    // The listed time itself and a time of another float still work.
    ASSERT_TRUE(gqhlSeriesStepFileName(series_, 100000.0, 1, name, sizeof name, nullptr));
    // A new part of the listed time shares its step number 0000.
    EXPECT_STREQ(name, "flow-0000-1.vtu");
    ASSERT_TRUE(gqhlSeriesStepFileName(series_, 100000.01, 0, name, sizeof name, nullptr));
    // Floats near 100000 are 0.0078125 apart, so 100000.01 rounds to 100000.0078125, a different
    // float. It gets 0001, the next number, which shows that the refused calls used none up.
    EXPECT_STREQ(name, "flow-0001-0.vtu");
    ASSERT_TRUE(gqhlSeriesFlush(series_));
    // Asking for a name lists nothing: the collection is the same after another flush.
    EXPECT_EQ(readFile(path_), listed);
}

TEST_F(Series, EmptyPartsWriteNoFileAndListNoEntry) {
    const Tetra full(1), empty(0, true);
    const GqhlMesh meshes[] = {*full.mesh(), *empty.mesh(), *full.mesh()};
    ASSERT_TRUE(gqhlSeriesWrite(series_, 0.0, meshes, nullptr, 3)) << error();
    // A step of empty meshes only still takes its step number, so that
    // processes that each write some parts agree on the names.
    const GqhlMesh none[] = {*empty.mesh()};
    ASSERT_TRUE(gqhlSeriesWrite(series_, 1.0, none, nullptr, 1)) << error();
    ASSERT_TRUE(write(2.0, full)) << error();
    // A listed (time, part) written again as empty is no longer listed.
    ASSERT_TRUE(write(0.0, empty, 2)) << error();
    // The journal keeps what the .pvd lists only at its next rewrite.
    EXPECT_EQ(filesIn(dir_),
              (std::set<std::string>{"flow.pvd", "flow.pvd.journal", "flow-0000-0.vtu",
                                     "flow-0000-2.vtu", "flow-0002-0.vtu"}));
    ASSERT_EQ(gqhlSeriesSize(series_), 2u);
    EXPECT_EQ(entry(0), "0 0 flow-0000-0.vtu");
    EXPECT_EQ(entry(1), "2 0 flow-0002-0.vtu");
    ASSERT_TRUE(gqhlSeriesFlush(series_)) << error();
    EXPECT_EQ(readFile(path_),
              pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>",
                   "<DataSet timestep=\"2.000000\" part=\"0\" file=\"flow-0002-0.vtu\"/>"}));
}

TEST_F(Series, AStepTakesItsNumberOnlyOnceAPartOfItIsDone) {
    const Tetra good(1), empty(0, true);
    GqhlMesh refused = *good.mesh();
    refused.nrPoints = 3;  // point id 3 is out of range
    ASSERT_TRUE(write(0.0, good)) << error();
    // Refused whole, by gqhlSeriesWrite, by gqhlSeriesWriteFile, or by the
    // time rules: no number is used up.
    EXPECT_FALSE(gqhlSeriesWrite(series_, 1.0, &refused, nullptr, 1));
    EXPECT_FALSE(gqhlSeriesWriteFile(series_, 1.5, &refused, 0));
    EXPECT_FALSE(write(std::nextafter(0.0, 1.0), good));
    ASSERT_TRUE(write(2.0, good)) << error();
    EXPECT_EQ(entry(1), "2 0 flow-0001-0.vtu");
    // A part written before a refused one keeps the step's number, and so
    // does an empty part left out: the next time gets the next number.
    const GqhlMesh writtenThenRefused[] = {*good.mesh(), refused};
    EXPECT_FALSE(gqhlSeriesWrite(series_, 3.0, writtenThenRefused, nullptr, 2));
    const GqhlMesh emptyThenRefused[] = {*empty.mesh(), refused};
    EXPECT_FALSE(gqhlSeriesWrite(series_, 4.0, emptyThenRefused, nullptr, 2));
    ASSERT_TRUE(write(5.0, good)) << error();
    EXPECT_EQ(gqhlSeriesSize(series_), 4u);
    EXPECT_EQ(entry(2), "3 0 flow-0002-0.vtu");
    EXPECT_EQ(entry(3), "5 0 flow-0004-0.vtu");
    // The same holds for a process that writes its files unlisted.
    EXPECT_FALSE(gqhlSeriesWriteFile(series_, 6.0, &refused, 1));
    ASSERT_TRUE(gqhlSeriesWriteFile(series_, 7.0, good.mesh(), 1)) << error();
    EXPECT_EQ(filesIn(dir_),
              (std::set<std::string>{"flow.pvd", "flow.pvd.journal", "flow-0000-0.vtu",
                                     "flow-0001-0.vtu", "flow-0002-0.vtu", "flow-0004-0.vtu",
                                     "flow-0005-1.vtu"}));
}

TEST_F(Series, AGivenStepNameStaysTheFileOfItsTime) {
    const Tetra tetra(1), other(2);
    char name[32];
    ASSERT_TRUE(write(0.0, tetra)) << error();
    ASSERT_TRUE(gqhlSeriesStepFileName(series_, 1.0, 0, name, sizeof name, nullptr)) << error();
    EXPECT_STREQ(name, "flow-0001-0.vtu");
    // The host writes that file itself; a step of another time comes first.
    ASSERT_TRUE(gqhlWriteVtu(dir_.file(name).c_str(), tetra.mesh(), 1, nullptr)) << lastError();
    const std::string hostBytes = readFile(dir_.file(name));
    ASSERT_TRUE(write(2.0, other)) << error();
    EXPECT_EQ(entry(1), "2 0 flow-0002-0.vtu");
    EXPECT_EQ(readFile(dir_.file(name)), hostBytes) << "the host's file is not overwritten";
    ASSERT_TRUE(gqhlSeriesAdd(series_, 1.0, 0, name)) << error();
    EXPECT_EQ(entry(2), "1 0 flow-0001-0.vtu");
    // Asked again, and for another part, the name keeps the time's number;
    // a step of that time writes under it.
    ASSERT_TRUE(gqhlSeriesStepFileName(series_, 1.0, 3, name, sizeof name, nullptr)) << error();
    EXPECT_STREQ(name, "flow-0001-3.vtu");
    ASSERT_TRUE(write(1.0, other, 3)) << error();
    EXPECT_EQ(entry(3), "1 3 flow-0001-3.vtu");
    // A name given and never written holds no number against a later time:
    // a step that failed after naming its files leaves no gap.
    ASSERT_TRUE(gqhlSeriesStepFileName(series_, 3.0, 0, name, sizeof name, nullptr)) << error();
    EXPECT_STREQ(name, "flow-0003-0.vtu");
    ASSERT_TRUE(write(4.0, tetra)) << error();
    EXPECT_EQ(entry(4), "4 0 flow-0003-0.vtu");
    ASSERT_TRUE(write(3.0, tetra)) << error();
    EXPECT_EQ(entry(5), "3 0 flow-0004-0.vtu");
}

TEST_F(Series, IntervalZeroRewritesAfterEveryStep) {
    ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series_, 0.0));
    const Tetra tetra(1);
    ASSERT_TRUE(write(0.0, tetra)) << error();
    // No flush comes before this read, so the write alone must have brought the file up to date.
    EXPECT_EQ(readFile(path_),
              pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>"}));
    // Adding an entry causes a rewrite just as a step does. The name is listed as given, with its
    // directory, though no such file was made here.
    ASSERT_TRUE(gqhlSeriesAdd(series_, 0.5, 3, "sub/elsewhere.vtu")) << error();
    EXPECT_EQ(readFile(path_),
              pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>",
                   "<DataSet timestep=\"0.500000\" part=\"3\" file=\"sub/elsewhere.vtu\"/>"}));
}

TEST_F(Series, LongIntervalRewritesOnlyTheFirstStepThenAtFlushAndClose) {
    // The interval is meant to outlast the test, so that no rewrite happens merely because time
    // has passed.
    ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series_, 1e9));
    const Tetra tetra(1);
    const std::string one =
        pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>"});
    const std::string two =
        pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>",
             "<DataSet timestep=\"1.000000\" part=\"0\" file=\"flow-0001-0.vtu\"/>"});
    ASSERT_TRUE(write(0.0, tetra)) << error();
    EXPECT_EQ(readFile(path_), one) << "no rewrite yet: the first step is listed at once";
    ASSERT_TRUE(write(1.0, tetra)) << error();
    // The second step is held in memory only; its .vtu file exists, but the collection does not
    // name it yet.
    EXPECT_EQ(readFile(path_), one);
    ASSERT_TRUE(gqhlSeriesFlush(series_)) << error();
    EXPECT_EQ(readFile(path_), two);
    ASSERT_TRUE(write(2.0, tetra)) << error();
    // A flush does not make the next step count as a first one: the step at 2.0 waits for the
    // close.
    EXPECT_EQ(readFile(path_), two);
    ASSERT_TRUE(gqhlSeriesClose(series_)) << lastError();
    series_ = nullptr;
    EXPECT_EQ(readFile(path_),
              pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>",
                   "<DataSet timestep=\"1.000000\" part=\"0\" file=\"flow-0001-0.vtu\"/>",
                   "<DataSet timestep=\"2.000000\" part=\"0\" file=\"flow-0002-0.vtu\"/>"}));
}

TEST_F(Series, AFailedRewriteKeepsItsEntriesForTheNext) {
    // Interval zero makes the write itself attempt the rewrite, so the failure shows in its
    // result.
    ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series_, 0.0));
    const Tetra tetra(1);
    // A directory where the .pvd should be: the collection cannot be made.
    std::filesystem::create_directory(path_);
    // False does not mean that nothing happened. The step file is written and the entry listed
    // before the rewrite fails, as the checks below show.
    EXPECT_FALSE(write(0.0, tetra));
    EXPECT_EQ(error().rfind("gqhlSeriesWrite: saveXmlDocument: cannot ", 0), 0u) << error();
    EXPECT_EQ(gqhlSeriesSize(series_), 1u) << "the step stays listed";
    EXPECT_TRUE(exists(dir_.file("flow-0000-0.vtu")));
    EXPECT_FALSE(gqhlSeriesFlush(series_));
    // remove also deletes an empty directory, which clears the way for the collection.
    std::filesystem::remove(path_);
    // The next rewrite covers the whole list, so the step at 0.0 appears without being written
    // again.
    ASSERT_TRUE(write(1.0, tetra)) << error();
    EXPECT_EQ(readFile(path_),
              pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>",
                   "<DataSet timestep=\"1.000000\" part=\"0\" file=\"flow-0001-0.vtu\"/>"}));
}

TEST_F(Series, CloseReportsAFailedRewriteInTheThreadsError) {
    ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series_, 1e9));
    const Tetra tetra(1);
    ASSERT_TRUE(write(0.0, tetra)) << error();
    ASSERT_TRUE(write(1.0, tetra)) << error();  // listed, not yet rewritten
    // The first write has already made the .pvd, so the file has to go before a directory can take
    // its name.
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    // The handle is used up even when the close fails, so the message can only be left with the
    // thread.
    EXPECT_FALSE(gqhlSeriesClose(series_));
    series_ = nullptr;
    EXPECT_EQ(lastError().rfind("gqhlSeriesClose: saveXmlDocument: cannot ", 0), 0u)
        << lastError();
    // Closing null is a success and, like other successes, leaves no message behind.
    EXPECT_TRUE(gqhlSeriesClose(nullptr));
    EXPECT_EQ(lastError(), "");
}

TEST_F(Series, AProcessThatListsAndOneThatWritesAgreeOnNames) {
    // The second part's files are written by another series of the same
    // .pvd, as another process would; this one lists them by the names it
    // computes.
    GqhlSeries* writer = nullptr;
    // This series takes the default options, given as null; only names and existence are compared,
    // so the format of its files does not matter.
    ASSERT_TRUE(gqhlSeriesCreate(path_.c_str(), nullptr, &writer)) << lastError();
    const Tetra tetra(1);
    for (const double time : {0.0, 0.1, 0.2}) {
        // This call writes the step file without listing it, which is why the writer still has no
        // entries at the end.
        ASSERT_TRUE(gqhlSeriesWriteFile(writer, time, tetra.mesh(), 1))
            << gqhlSeriesErrorMessage(writer);
        // Both series meet the times in the same order, and the step numbers agree for that reason
        // alone.
        ASSERT_TRUE(write(time, tetra)) << error();
        char name[32];
        uint64_t length = 0;
        // A null buffer of size 0 asks for the length only. It excludes the terminator:
        // "flow-0000-1.vtu" has 15 characters.
        ASSERT_TRUE(gqhlSeriesStepFileName(series_, time, 1, nullptr, 0, &length)) << error();
        EXPECT_EQ(length, 15u);
        ASSERT_TRUE(gqhlSeriesStepFileName(series_, time, 1, name, sizeof name, nullptr));
        EXPECT_TRUE(exists(dir_.file(name))) << name;
        ASSERT_TRUE(gqhlSeriesAdd(series_, time, 1, name)) << error();
    }
    // Each round lists part 0 and then part 1, so entry 5 is part 1 of the third time.
    EXPECT_EQ(entry(5), "0.2 1 flow-0002-1.vtu");
    EXPECT_EQ(gqhlSeriesSize(writer), 0u);
    EXPECT_TRUE(gqhlSeriesClose(writer));
}

TEST_F(Series, MessagesBelongToTheHandleAndAreClearedBySuccess) {
    const Tetra tetra(1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Refusal {
        // std::function is needed here because some of the calls capture the NaN or the mesh.
        std::function<bool(GqhlSeries*)> call;
        const char* start;
    };
    // File names go into an XML attribute of the .pvd, so names with markup characters, quotes or
    // line breaks are refused rather than escaped.
    const std::vector<Refusal> refusals = {
        {[](GqhlSeries* s) { return gqhlSeriesSetRewriteInterval(s, -1.0); },
         "gqhlSeriesSetRewriteInterval: the interval is negative or not a number"},
        {[nan](GqhlSeries* s) { return gqhlSeriesSetRewriteInterval(s, nan); },
         "gqhlSeriesSetRewriteInterval: the interval is negative or not a number"},
        {[&](GqhlSeries* s) { return gqhlSeriesWrite(s, nan, tetra.mesh(), nullptr, 1); },
         "gqhlSeriesWrite: the time is not a number"},
        {[](GqhlSeries* s) { return gqhlSeriesWrite(s, 0.0, nullptr, nullptr, 1); },
         "gqhlSeriesWrite: mesh array pointer is null"},
        {[](GqhlSeries* s) { return gqhlSeriesWriteFile(s, 0.0, nullptr, 0); },
         "gqhlSeriesWriteFile: mesh pointer is null"},
        {[](GqhlSeries* s) { return gqhlSeriesAdd(s, 0.0, 0, nullptr); },
         "gqhlSeriesAdd: no file name is given"},
        {[](GqhlSeries* s) { return gqhlSeriesAdd(s, 0.0, 0, "a&b.vtu"); },
         "gqhlSeriesAdd: file name \"a&b.vtu\" holds"},
        {[](GqhlSeries* s) { return gqhlSeriesAdd(s, 0.0, 0, "a<b.vtu"); },
         "gqhlSeriesAdd: file name \"a<b.vtu\" holds"},
        {[](GqhlSeries* s) { return gqhlSeriesAdd(s, 0.0, 0, "a\"'.vtu"); },
         "gqhlSeriesAdd: file name \"a\"'.vtu\" holds"},
        {[](GqhlSeries* s) { return gqhlSeriesAdd(s, 0.0, 0, "a\nb.vtu"); },
         "gqhlSeriesAdd: file name \"a\nb.vtu\" holds"},
        {[](GqhlSeries* s) {
             // One byte short: "flow-0000-0.vtu" has 15 characters and needs a sixteenth byte for
             // the terminator.
             char small[15];
             return gqhlSeriesStepFileName(s, 0.0, 0, small, sizeof small, nullptr);
         },
         "gqhlSeriesStepFileName: the name needs 16 bytes, the buffer has 15"},
        {[](GqhlSeries* s) { return gqhlSeriesEntry(s, 0, nullptr, nullptr, nullptr); },
         "gqhlSeriesEntry: entry 0 is past the last (0 entries)"},
    };
    // All calls share one handle, so each pass also shows that a new message replaces the one
    // before.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.start);
        EXPECT_FALSE(refusal.call(series_));
        EXPECT_EQ(error().rfind(refusal.start, 0), 0u) << error();
    }
    EXPECT_EQ(gqhlSeriesSize(series_), 0u);
    ASSERT_TRUE(write(0.0, tetra));
    // A success resets the message to null, not to an empty string.
    EXPECT_EQ(gqhlSeriesErrorMessage(series_), nullptr);
    // A failure on the handle leaves the thread's last error alone.
    ASSERT_FALSE(gqhlSeriesCreate("", nullptr, nullptr));
    // The failed create above gives the thread a known message, which the failure on the handle
    // must not replace.
    const std::string thread = lastError();
    EXPECT_FALSE(gqhlSeriesAdd(series_, 0.0, 0, nullptr));
    EXPECT_EQ(lastError(), thread);
    EXPECT_EQ(gqhlSeriesErrorMessage(nullptr), nullptr);
    // Without a handle there is nowhere else to keep the message, so this one goes to the thread.
    EXPECT_FALSE(gqhlSeriesFlush(nullptr));
    EXPECT_EQ(lastError(), "gqhlSeriesFlush: series pointer is null");
}

TEST(SeriesStart, RefusesWhatCannotStartASeriesInTheThreadsError) {
    ScratchDir dir;
    const std::string pvd = dir.file("flow.pvd");
    // Step files are named after the .pvd, so an ampersand in its name would end up in every
    // entry.
    const std::string ampersand = dir.file("a&b.pvd");
    const std::string directory = dir.path().string();
    // Each of the two option sets has one bad value and one good one, so that each refusal has a
    // single cause.
    const GqhlWriteOptions badFormat{7, GQ_BYTE_ORDER_LITTLE_ENDIAN};
    const GqhlWriteOptions badOrder{GQHL_FORMAT_TEXT, 9};
    struct Refusal {
        std::function<bool(GqhlSeries**)> call;
        const char* start;
    };
    // The third call ignores its argument and passes null as the place for the handle; the others
    // pass the loop's pointer through.
    const std::vector<Refusal> refusals = {
        {[](GqhlSeries** s) { return gqhlSeriesCreate(nullptr, nullptr, s); },
         "gqhlSeriesCreate: no .pvd path is given"},
        {[](GqhlSeries** s) { return gqhlSeriesCreate("", nullptr, s); },
         "gqhlSeriesCreate: no .pvd path is given"},
        {[&](GqhlSeries**) { return gqhlSeriesCreate(pvd.c_str(), nullptr, nullptr); },
         "gqhlSeriesCreate: series pointer is null"},
        {[&](GqhlSeries** s) { return gqhlSeriesCreate(pvd.c_str(), &badFormat, s); },
         "gqhlSeriesCreate"},
        {[&](GqhlSeries** s) { return gqhlSeriesCreate(pvd.c_str(), &badOrder, s); },
         "gqhlSeriesCreate"},
        {[&](GqhlSeries** s) { return gqhlSeriesCreate(ampersand.c_str(), nullptr, s); },
         "gqhlSeriesCreate: the name of "},
        {[](GqhlSeries** s) { return gqhlSeriesResume(nullptr, 0.0, nullptr, s); },
         "gqhlSeriesResume: no .pvd path is given"},
        {[&](GqhlSeries** s) { return gqhlSeriesResume(pvd.c_str(), std::nan(""), nullptr, s); },
         "gqhlSeriesResume: the restart time is not a number"},
        {[&](GqhlSeries** s) { return gqhlSeriesResume(directory.c_str(), 0.0, nullptr, s); },
         "gqhlSeriesResume: "},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.start);
        GqhlSeries* series = nullptr;
        EXPECT_FALSE(refusal.call(&series));
        // A refused call must not leave a handle behind, since the caller would have nothing valid
        // to close.
        EXPECT_EQ(series, nullptr);
        EXPECT_EQ(lastError().rfind(refusal.start, 0), 0u) << lastError();
    }
    // The refusals must come before anything is written; not even an empty .pvd may remain.
    EXPECT_EQ(filesIn(dir), std::set<std::string>{});
}

}  // namespace

namespace {

// A solver that stops advancing its time: by default the step replaces its
// entry; with GQHL_REPEATS_REFUSED it fails loudly and writes nothing, for
// every way a step comes (written, written unlisted, added, twice in one
// call, kept at a restart).
TEST_F(Series, RefusesARepeatedTimeAndPartWhenAskedTo) {
    const Tetra first(1), second(2);
    ASSERT_TRUE(write(0.5, first)) << error();
    ASSERT_TRUE(write(0.5, second)) << error() << ": a repeat replaces by default";
    EXPECT_FALSE(gqhlSeriesSetRepeats(series_, 2));
    EXPECT_NE(error().find("policy 2"), std::string::npos) << error();
    ASSERT_TRUE(gqhlSeriesSetRepeats(series_, GQHL_REPEATS_REFUSED)) << error();
    const std::string before = readFile(dir_.file("flow-0000-0.vtu"));
    EXPECT_FALSE(write(0.5, first));
    EXPECT_NE(error().find("a repeat of time 0.5 (part number 0) is refused"), std::string::npos) << error();
    EXPECT_EQ(readFile(dir_.file("flow-0000-0.vtu")), before) << "nothing written";
    EXPECT_FALSE(gqhlSeriesWriteFile(series_, 0.5, first.mesh(), 0));
    EXPECT_FALSE(gqhlSeriesAdd(series_, 0.5, 0, "other.vtu"));
    const GqhlMesh twice[] = {*first.mesh(), *first.mesh()};
    const int32_t sameParts[] = {3, 3};
    EXPECT_FALSE(gqhlSeriesWrite(series_, 1.0, twice, sameParts, 2));
    EXPECT_FALSE(exists(dir_.file("flow-0001-3.vtu"))) << "a refused step writes no part";
    // Another part or another time is no repeat, and the refusals took no
    // step number.
    ASSERT_TRUE(write(0.5, first, 1)) << error();
    ASSERT_TRUE(write(1.0, first)) << error();
    EXPECT_EQ(entry(2), "1 0 flow-0001-0.vtu");
    ASSERT_TRUE(gqhlSeriesWriteFile(series_, 2.0, first.mesh(), 0)) << error();
    EXPECT_FALSE(gqhlSeriesWriteFile(series_, 2.0, first.mesh(), 0));
    ASSERT_TRUE(gqhlSeriesSetRepeats(series_, GQHL_REPEATS_REPLACE)) << error();
    ASSERT_TRUE(write(0.5, second)) << error();
    ASSERT_TRUE(gqhlSeriesClose(series_));
    series_ = nullptr;
    // Kept at a restart counts as written.
    ASSERT_TRUE(gqhlSeriesResume(path_.c_str(), 1.0, nullptr, &series_)) << lastError();
    ASSERT_TRUE(gqhlSeriesSetRepeats(series_, GQHL_REPEATS_REFUSED)) << error();
    EXPECT_FALSE(write(0.5, first));
    ASSERT_TRUE(write(1.0, first)) << error() << ": the restart step is computed again";
}

}  // namespace

namespace {

std::vector<std::string> vtuFilesIn(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const std::string& name : filesIn(dir)) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vtu") == 0) names.push_back(name);
    }
    return names;
}

// Restarts of a series stored without a journal (its .pvd alone, six
// decimals where its times allow), at every step of an awkward time step:
// the restart step is found by its text, gets its old file back and is
// listed once; no step file is left unlisted.
TEST(SeriesRestart, AtEveryStepOfAnAwkwardTimeStepListsNothingTwiceAndLeavesNoOrphan) {
    const Tetra tetra(1);
    for (const double dt : {1.0 / 3.0, 0.0123456789, 1e-7, 2.0 / 3.0 * 1e3}) {
        SCOPED_TRACE(dt);
        ScratchDir dir;
        const std::string pvd = dir.file("flow.pvd");
        const double t0 = dt > 1 ? 1e9 : 0.0;
        GqhlSeries* series = nullptr;
        ASSERT_TRUE(gqhlSeriesCreate(pvd.c_str(), nullptr, &series));
        for (int k = 0; k < 20; ++k) ASSERT_TRUE(gqhlSeriesWrite(series, t0 + k * dt, tetra.mesh(), nullptr, 1));
        ASSERT_TRUE(gqhlSeriesClose(series));
        for (int r = 19; r >= 0; r -= 3) {
            SCOPED_TRACE(r);
            ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), t0 + r * dt, nullptr, &series)) << lastError();
            EXPECT_EQ(gqhlSeriesSize(series), static_cast<uint64_t>(r));
            for (int k = r; k < 20; ++k) ASSERT_TRUE(gqhlSeriesWrite(series, t0 + k * dt, tetra.mesh(), nullptr, 1));
            ASSERT_TRUE(gqhlSeriesClose(series));
            EXPECT_EQ(vtuFilesIn(dir).size(), 20u) << "a recomputed step left its old file";
            ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), HUGE_VAL, nullptr, &series));
            ASSERT_EQ(gqhlSeriesSize(series), 20u) << "a step listed twice or lost";
            std::set<std::string> listed;
            for (uint64_t i = 0; i < 20; ++i) {
                const char* file = nullptr;
                ASSERT_TRUE(gqhlSeriesEntry(series, i, nullptr, nullptr, &file));
                listed.insert(file);
            }
            EXPECT_EQ(listed.size(), 20u);
            ASSERT_TRUE(gqhlSeriesClose(series));
        }
    }
}

// An entry the restart drops is not judged: only kept names must be ones
// the rewritten .pvd can hold. A restart at +inf keeps every entry, +inf
// ones too.
TEST(SeriesRestart, OnlyKeptEntriesMustBeListableAndInfinityKeepsAll) {
    ScratchDir dir;
    const std::string pvd = dir.file("flow.pvd");
    const auto put = [&pvd](const char* entries) {
        std::FILE* out = std::fopen(pvd.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs((std::string("<VTKFile type=\"Collection\"><Collection>") + entries +
                    "</Collection></VTKFile>\n").c_str(), out);
        std::fclose(out);
    };
    const char* entries = "<DataSet timestep=\"0\" part=\"0\" file=\"flow-0000-0.vtu\"/>"
                          "<DataSet timestep=\"0.5\" part=\"0\" file=\"R&amp;D.vtu\"/>"
                          "<DataSet timestep=\"inf\" part=\"0\" file=\"steady.vtu\"/>";
    put(entries);
    GqhlSeries* series = nullptr;
    ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), 0.5, nullptr, &series)) << lastError();
    EXPECT_EQ(gqhlSeriesSize(series), 1u);
    ASSERT_TRUE(gqhlSeriesClose(series));
    put(entries);
    EXPECT_FALSE(gqhlSeriesResume(pvd.c_str(), 0.75, nullptr, &series)) << "R&D is kept";
    put("<DataSet timestep=\"0\" part=\"0\" file=\"flow-0000-0.vtu\"/>"
        "<DataSet timestep=\"inf\" part=\"0\" file=\"steady.vtu\"/>");
    ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), HUGE_VAL, nullptr, &series)) << lastError();
    EXPECT_EQ(gqhlSeriesSize(series), 2u);
    ASSERT_TRUE(gqhlSeriesClose(series));
}

}  // namespace

namespace {

// The files a process killed now leaves of a series: its .pvd and journal
// as they are, put back after the series is closed (which would rewrite
// the one and remove the other).
void crash(GqhlSeries* series, const std::string& pvd) {
    const std::string journal = pvd + ".journal";
    const bool hadPvd = exists(pvd), hadJournal = exists(journal);
    const std::string pvdBytes = hadPvd ? readFile(pvd) : "";
    const std::string journalBytes = hadJournal ? readFile(journal) : "";
    gqhlSeriesClose(series);
    std::remove(pvd.c_str());
    std::remove(journal.c_str());
    if (hadPvd) gridquill::testing::writeFile(pvd, pvdBytes);
    if (hadJournal) gridquill::testing::writeFile(journal, journalBytes);
}

std::vector<std::string> listedFiles(GqhlSeries* series) {
    std::vector<std::string> files;
    for (uint64_t i = 0; i < gqhlSeriesSize(series); ++i) {
        const char* file = nullptr;
        EXPECT_TRUE(gqhlSeriesEntry(series, i, nullptr, nullptr, &file));
        files.push_back(file);
    }
    return files;
}

// A process that resumes only to write its own part of a partitioned run
// reads the journal and never changes it; the process that lists the
// entries restarts from it.
TEST(SeriesJournalUse, APartWriterReadsTheJournalAndNeverChangesIt) {
    ScratchDir dir;
    const std::string pvd = dir.file("flow.pvd");
    const Tetra tetra(1);
    GqhlSeries* lister = nullptr;
    ASSERT_TRUE(gqhlSeriesCreate(pvd.c_str(), nullptr, &lister));
    ASSERT_TRUE(gqhlSeriesSetRewriteInterval(lister, 1e9));
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(gqhlSeriesWriteFile(lister, k / 3.0, tetra.mesh(), 1));
        ASSERT_TRUE(gqhlSeriesWrite(lister, k / 3.0, tetra.mesh(), nullptr, 1));
        char name[64];
        ASSERT_TRUE(gqhlSeriesStepFileName(lister, k / 3.0, 1, name, sizeof name, nullptr));
        ASSERT_TRUE(gqhlSeriesAdd(lister, k / 3.0, 1, name));
    }
    crash(lister, pvd);
    const std::string journal = readFile(pvd + ".journal");

    GqhlSeries* part = nullptr;
    ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), 4 / 3.0, nullptr, &part)) << lastError();
    EXPECT_EQ(gqhlSeriesSize(part), 8u) << "steps 0..3, two parts each";
    for (int k = 4; k < 8; ++k) ASSERT_TRUE(gqhlSeriesWriteFile(part, k / 3.0, tetra.mesh(), 1));
    ASSERT_TRUE(gqhlSeriesClose(part));
    EXPECT_EQ(readFile(pvd + ".journal"), journal) << "the part writer changed the journal";

    ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), 4 / 3.0, nullptr, &lister)) << lastError();
    const std::vector<std::string> kept = listedFiles(lister);
    EXPECT_EQ(kept, (std::vector<std::string>{"flow-0000-0.vtu", "flow-0000-1.vtu",
                                              "flow-0001-0.vtu", "flow-0001-1.vtu",
                                              "flow-0002-0.vtu", "flow-0002-1.vtu",
                                              "flow-0003-0.vtu", "flow-0003-1.vtu"}));
    ASSERT_TRUE(gqhlSeriesClose(lister));
}

// The core writes no collection without entries: a series whose last entry
// was removed closes with a .pvd that still lists it, and its journal,
// kept, makes a restart list nothing.
TEST(SeriesJournalUse, ASeriesEmptiedBeforeCloseRestartsEmpty) {
    ScratchDir dir;
    const std::string pvd = dir.file("flow.pvd");
    const Tetra full(1), empty(0, true);
    GqhlSeries* series = nullptr;
    ASSERT_TRUE(gqhlSeriesCreate(pvd.c_str(), nullptr, &series));
    ASSERT_TRUE(gqhlSeriesWrite(series, 1.0, full.mesh(), nullptr, 1));
    ASSERT_TRUE(gqhlSeriesWrite(series, 1.0, empty.mesh(), nullptr, 1));
    ASSERT_TRUE(gqhlSeriesClose(series));
    EXPECT_NE(readFile(pvd).find("flow-0000-0.vtu"), std::string::npos);
    ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), HUGE_VAL, nullptr, &series)) << lastError();
    EXPECT_EQ(gqhlSeriesSize(series), 0u);
    ASSERT_TRUE(gqhlSeriesClose(series));
}

// A new series over the files of a crashed one starts over: the leftover
// journal is not replayed onto it, before or after its first rewrite.
TEST(SeriesJournalUse, ACreateOverACrashedSeriesStartsOver) {
    ScratchDir dir;
    const std::string pvd = dir.file("flow.pvd");
    const Tetra tetra(1);
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten);
        GqhlSeries* series = nullptr;
        ASSERT_TRUE(gqhlSeriesCreate(pvd.c_str(), nullptr, &series));
        ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series, 1e9));
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(gqhlSeriesWrite(series, k, tetra.mesh(), nullptr, 1));
        crash(series, pvd);  // flow.pvd lists t=0, the journal t=1..4

        ASSERT_TRUE(gqhlSeriesCreate(pvd.c_str(), nullptr, &series));
        ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series, rewritten ? 0 : 1e9));
        ASSERT_TRUE(gqhlSeriesWrite(series, 100, tetra.mesh(), nullptr, 1));
        if (!rewritten) {
            // The first step rewrote the .pvd; this one is in the journal
            // alone, which now continues the new series' .pvd.
            ASSERT_TRUE(gqhlSeriesWrite(series, 101, tetra.mesh(), nullptr, 1));
        }
        crash(series, pvd);
        ASSERT_TRUE(gqhlSeriesResume(pvd.c_str(), HUGE_VAL, nullptr, &series)) << lastError();
        std::vector<std::string> expected = {"flow-0000-0.vtu"};
        if (!rewritten) expected.push_back("flow-0001-0.vtu");
        EXPECT_EQ(listedFiles(series), expected);
        ASSERT_TRUE(gqhlSeriesClose(series));
        std::remove(pvd.c_str());
    }
}

}  // namespace

namespace {

// A step whose entry cannot be journaled fails with the reason, and lists
// nothing: its survival of a crash could not be promised.
TEST(SeriesJournalUse, AJournalThatCannotBeWrittenFailsTheStep) {
    ScratchDir dir;
    const std::string pvd = dir.file("flow.pvd");
    std::filesystem::create_directory(pvd + ".journal");
    const Tetra tetra(1);
    GqhlSeries* series = nullptr;
    ASSERT_TRUE(gqhlSeriesCreate(pvd.c_str(), nullptr, &series));
    EXPECT_FALSE(gqhlSeriesWrite(series, 0.0, tetra.mesh(), nullptr, 1));
    const std::string message = gqhlSeriesErrorMessage(series) ? gqhlSeriesErrorMessage(series) : "";
    EXPECT_EQ(message.rfind("gqhlSeriesWrite: cannot start the journal " + pvd + ".journal", 0), 0u)
        << message;
    EXPECT_EQ(gqhlSeriesSize(series), 0u);
    EXPECT_TRUE(gqhlSeriesClose(series));
    EXPECT_FALSE(exists(pvd));
}

}  // namespace

namespace {

// A C host reads what refused its step as data, from the handle, as a call
// without one reads it from the thread; a failure that is no refusal of the
// mesh leaves none held, and success clears it.
TEST_F(Series, ARefusedStepsProblemIsReadableFromTheHandle) {
    const Tetra sound(1);
    Tetra broken(1);
    GqhlMesh bad = *broken.mesh();
    bad.connectivity.components = 4;  // rows of a tetrahedron's four points
    GqhlProblem problem{};
    EXPECT_FALSE(gqhlSeriesGetLastRefusal(series_, &problem)) << "nothing failed yet";
    const GqhlMesh step[] = {*sound.mesh(), bad};
    EXPECT_FALSE(gqhlSeriesWrite(series_, 0.0, step, nullptr, 2));
    ASSERT_TRUE(gqhlSeriesGetLastRefusal(series_, nullptr));
    ASSERT_TRUE(gqhlSeriesGetLastRefusal(series_, &problem));
    EXPECT_EQ(problem.refuses, 1);
    EXPECT_EQ(problem.severity, GQHL_SEVERITY_ERROR);
    EXPECT_STREQ(problem.array, "connectivity");
    EXPECT_NE(error().find(problem.message), std::string::npos)
        << error() << " / " << problem.message;
    EXPECT_FALSE(gqhlSeriesWriteFile(series_, 1.0, &bad, 0));
    ASSERT_TRUE(gqhlSeriesGetLastRefusal(series_, &problem));
    EXPECT_STREQ(problem.array, "connectivity");
    EXPECT_EQ(problem.piece, 0u);

    ASSERT_TRUE(gqhlSeriesSetRepeats(series_, GQHL_REPEATS_REFUSED)) << error();
    EXPECT_FALSE(gqhlSeriesGetLastRefusal(series_, &problem)) << "success clears it";
    ASSERT_TRUE(write(2.0, sound)) << error();
    EXPECT_FALSE(write(2.0, sound)) << "a repeat is refused";
    EXPECT_FALSE(gqhlSeriesGetLastRefusal(series_, &problem)) << "but not its mesh";
    EXPECT_FALSE(gqhlSeriesGetLastRefusal(nullptr, &problem));
}

// A host that writes a step's files itself (one per rank group, say) lists
// the step whole: one rewrite decision after its last entry, so the .pvd
// never lists half a step, and a step refused in any entry lists none.
TEST_F(Series, AStepAddedWholeIsListedWholeOrNotAtAll) {
    ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series_, 0.0));
    const char* const names[] = {"a-0.vtu", "a-1.vtu", "a-2.vtu"};
    ASSERT_TRUE(gqhlSeriesAddStep(series_, 0.0, nullptr, names, 3)) << error();
    const std::string first =
        pvd({"<DataSet timestep=\"0.000000\" part=\"0\" file=\"a-0.vtu\"/>",
             "<DataSet timestep=\"0.000000\" part=\"1\" file=\"a-1.vtu\"/>",
             "<DataSet timestep=\"0.000000\" part=\"2\" file=\"a-2.vtu\"/>"});
    EXPECT_EQ(readFile(path_), first);
    ASSERT_TRUE(gqhlSeriesAddStep(series_, 1.0, nullptr, names, 0)) << error();
    EXPECT_EQ(gqhlSeriesSize(series_), 3u) << "an empty step lists nothing";

    struct Refused {
        const char* what;
        std::vector<const char*> files;
        std::vector<int32_t> parts;
        const char* says;
    };
    const Refused refused[] = {
        {"an unlistable name", {"b-0.vtu", "b&1.vtu"}, {0, 1}, "file name \"b&1.vtu\""},
        {"a missing name", {"b-0.vtu", nullptr}, {0, 1}, "no file name is given"},
        {"a part twice", {"b-0.vtu", "b-1.vtu"}, {4, 4}, "(part number 4) is refused"},
        {"a part listed before", {"b-5.vtu", "b-1.vtu"}, {5, 1}, "(part number 1) is refused"},
    };
    ASSERT_TRUE(gqhlSeriesSetRepeats(series_, GQHL_REPEATS_REFUSED)) << error();
    for (const Refused& c : refused) {
        const double time = c.parts[0] == 5 ? 0.0 : 2.0;
        EXPECT_FALSE(gqhlSeriesAddStep(series_, time, c.parts.data(), c.files.data(),
                                       c.files.size()))
            << c.what;
        EXPECT_NE(error().find(std::string("gqhlSeriesAddStep: ")), std::string::npos) << error();
        EXPECT_NE(error().find(c.says), std::string::npos) << c.what << ": " << error();
        EXPECT_EQ(gqhlSeriesSize(series_), 3u) << c.what << ": nothing of it is listed";
        EXPECT_EQ(readFile(path_), first) << c.what;
    }
    EXPECT_FALSE(gqhlSeriesAddStep(series_, 2.0, nullptr, nullptr, 1));
    // The refusals took no step number, and a repeat replaces by default.
    ASSERT_TRUE(gqhlSeriesSetRepeats(series_, GQHL_REPEATS_REPLACE)) << error();
    const int32_t parts[] = {1, 1};
    const char* const again[] = {"c-1.vtu", "d-1.vtu"};
    ASSERT_TRUE(gqhlSeriesAddStep(series_, 0.0, parts, again, 2)) << error();
    EXPECT_EQ(entry(1), "0 1 d-1.vtu") << "the later name wins";
    char name[64];
    ASSERT_TRUE(gqhlSeriesStepFileName(series_, 2.0, 0, name, sizeof name, nullptr)) << error();
    EXPECT_STREQ(name, "flow-0001-0.vtu");
}

// With a long interval the whole step waits for the next rewrite, and a
// crash before it still lists every entry the step added (the journal).
TEST_F(Series, AStepAddedWholeSurvivesACrashBeforeTheRewrite) {
    ASSERT_TRUE(gqhlSeriesSetRewriteInterval(series_, 1e9));
    const char* const one[] = {"s0-0.vtu", "s0-1.vtu"};
    const char* const two[] = {"s1-0.vtu", "s1-1.vtu"};
    for (const char* const* step : {one, two})
        for (int i = 0; i < 2; ++i) gridquill::testing::writeFile(dir_.file(step[i]), "written");
    ASSERT_TRUE(gqhlSeriesAddStep(series_, 0.0, nullptr, one, 2)) << error();
    const std::string listed = readFile(path_);
    ASSERT_TRUE(gqhlSeriesAddStep(series_, 1.0, nullptr, two, 2)) << error();
    EXPECT_EQ(readFile(path_), listed) << "held for the interval";
    crash(series_, path_);
    ASSERT_TRUE(gqhlSeriesResume(path_.c_str(), 2.0, nullptr, &series_)) << lastError();
    EXPECT_EQ(listedFiles(series_),
              (std::vector<std::string>{"s0-0.vtu", "s0-1.vtu", "s1-0.vtu", "s1-1.vtu"}));
}

}  // namespace
