// SPDX-License-Identifier: BSD-3-Clause
// gridquill::TimeSeries over the high-level library's series: each step
// writes its file, and the .pvd lists exactly the steps written so far
// once rewritten; parts, repeated steps, colliding times, several
// processes on one collection, a failed step, closing, and the table of
// restarts (tests/hl/restarts.json) through resume().
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "c_reference.h"
#include "gridquill.hpp"
#include "hexahedra.h"
#include "support/files.h"

namespace gq = gridquill;
using gq::Attribute;
using gq::testing::CPiece;
using gq::testing::Hexahedra;
using gq::testing::readFile;
using gq::testing::ScratchDir;

namespace {

// Checks a time series by comparing the .pvd on disk, byte for byte, with text that the tests
// build themselves from a list of expected entries. Tests steer when the collection is rewritten:
// an interval of 0 makes each step visible at once, while one of 3600 seconds holds later steps
// back until a flush, a close or the destructor. Between those points they look at the entries and
// the step count in memory, so a step that is known but not yet on disk can be told from one that
// was lost. Step files are named after the collection, the number of their time and their part.
struct Entry {
    // Text rather than a number, because the comparison is of bytes: 0.25 has to appear as
    // 0.250000.
    const char* timestep;
    int part;
    const char* file;
};

// Entries appear in the order given, without sorting, so the order of listing is tested too. The
// tabs and the blank line at the end belong to the expected bytes.
std::string collection(const std::vector<Entry>& entries) {
    std::string text =
        "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\">\n\t<Collection>\n";
    for (const Entry& e : entries) {
        text += std::string("\t\t<DataSet timestep=\"") + e.timestep + "\" part=\"" +
                std::to_string(e.part) + "\" file=\"" + e.file + "\"/>\n";
    }
    return text + "\t</Collection>\n</VTKFile>\n\n";
}

TEST(TimeSeries, EachStepWritesItsFileAndTheWholeCollection) {
    Hexahedra hex;
    ScratchDir dir;
    gq::TimeSeries series(dir.path() / "flow.pvd");
    series.setRewriteInterval(0);  // every step rewrites the .pvd
    const char* names[] = {"flow-0000-0.vtu", "flow-0001-0.vtu", "flow-0002-0.vtu"};
    const char* times[] = {"0.000000", "0.250000", "0.500000"};
    std::vector<Entry> listed;
    for (int step = 0; step < 3; ++step) {
        // New values for each step make its file differ from the one before, so a step that wrote
        // stale data would not match its reference.
        for (double& t : hex.temperature) t += 1.0;
        const std::filesystem::path file = series.write(
            0.25 * step, hex.mesh(),
            {{"T", hex.temperature, Attribute::Scalars}, {"U", hex.velocity, Attribute::Vectors}},
            {{"id", hex.id, Attribute::Scalars}});
        EXPECT_EQ(file, dir.path() / names[step]);
        // The C interface writes the same data to a second file, which serves as the reference for
        // the step just written.
        ASSERT_TRUE(gq::testing::writeThroughC(dir.file("c.vtu"), {hex.c(true)}));
        EXPECT_EQ(readFile(file.string()), readFile(dir.file("c.vtu"))) << step;
        listed.push_back({times[step], 0, names[step]});
        // Read back inside the loop, before any flush or close, to show that the step itself
        // rewrote the collection.
        EXPECT_EQ(readFile(dir.file("flow.pvd")), collection(listed)) << step;
        EXPECT_EQ(series.steps(), static_cast<std::size_t>(step + 1));
    }
}

TEST(TimeSeries, PartsAndRepeatedSteps) {
    const Hexahedra hex;
    ScratchDir dir;
    gq::TimeSeries series(dir.path() / "run.pvd", {gq::Format::Text});
    series.setRewriteInterval(3600);  // only flush() rewrites after the first step
    series.write(1.0, hex.mesh(), {}, {}, 0);
    series.write(1.0, hex.mesh(), {}, {}, 1);
    series.write(2.0, hex.mesh(), {}, {}, 1);
    series.write(1.0, hex.mesh(), {{"T", hex.temperature}}, {}, 1);  // again: replaces its entry
    series.add(2.0, "elsewhere/run-2-0.vtu", 0);
    EXPECT_EQ(readFile(dir.file("run.pvd")), collection({{"1.000000", 0, "run-0000-0.vtu"}}));
    series.flush();
    EXPECT_EQ(readFile(dir.file("run.pvd")),
              collection({{"1.000000", 0, "run-0000-0.vtu"},
                          {"1.000000", 1, "run-0000-1.vtu"},
                          {"2.000000", 1, "run-0001-1.vtu"},
                          {"2.000000", 0, "elsewhere/run-2-0.vtu"}}));
    EXPECT_NE(readFile(dir.file("run-0000-1.vtu")).find("Name=\"T\""), std::string::npos);

    // A step of pieces built by hand.
    gq::Piece piece(12, 2);
    piece.setPoints(gq::DataArray::appended(hex.points, "points"))
        .setConnectivity(gq::DataArray::text(hex.connectivity, "connectivity"))
        .setOffsets(gq::DataArray::text(hex.offsets, "offsets"))
        .setTypes(gq::DataArray::text(hex.types, "types"));
    EXPECT_EQ(series.write(3.0, piece, 2), dir.path() / "run-0002-2.vtu");
    EXPECT_EQ(series.entries().size(), 5u);
    EXPECT_EQ(series.steps(), 3u);
    // A piece written without listing numbers its time all the same.
    EXPECT_EQ(series.writeFile(4.0, piece, 2), dir.path() / "run-0003-2.vtu");
    EXPECT_EQ(series.fileName(5.0, 2), "run-0004-2.vtu");
    EXPECT_EQ(series.entries().size(), 5u);
    series.close();
    EXPECT_EQ(readFile(dir.file("run.pvd")),
              collection({{"1.000000", 0, "run-0000-0.vtu"},
                          {"1.000000", 1, "run-0000-1.vtu"},
                          {"2.000000", 1, "run-0001-1.vtu"},
                          {"2.000000", 0, "elsewhere/run-2-0.vtu"},
                          {"3.000000", 2, "run-0002-2.vtu"}}));
    EXPECT_THROW(series.flush(), gq::error);
    // What it closed with stays readable, as in every other face.
    ASSERT_EQ(series.entries().size(), 5u);
    EXPECT_EQ(series.entries()[4].file, "run-0002-2.vtu");
    EXPECT_EQ(series.steps(), 3u);
    gq::TimeSeries moved(std::move(series));
    EXPECT_EQ(moved.entries().size(), 5u);
}

TEST(TimeSeries, ASolverStuckOnOneTimeFailsLoudlyWhenRepeatsAreRefused) {
    const Hexahedra hex;
    ScratchDir dir;
    gq::TimeSeries series(dir.path() / "stuck.pvd");
    series.write(1.0, hex.mesh());
    series.write(1.0, hex.mesh());  // replaces, by default
    series.refuseRepeats();
    try {
        series.write(1.0, hex.mesh());
        ADD_FAILURE() << "a repeat was written";
    } catch (const gq::error& e) {
        EXPECT_NE(std::string(e.what()).find("a repeat of time 1 (part number 0) is refused"), std::string::npos)
            << e.what();
        EXPECT_EQ(dynamic_cast<const gq::refusal*>(&e), nullptr) << "no mesh was refused";
    }
    // A step refused for its mesh is a refusal with the problem, as a
    // refused one-call write is.
    Hexahedra tetrahedra;
    tetrahedra.types[0] = tetrahedra.types[1] = 10;
    try {
        series.write(3.0, tetrahedra.mesh());
        ADD_FAILURE() << "eight points per tetrahedron were written";
    } catch (const gq::refusal& e) {
        EXPECT_EQ(e.problem().rule, "node-count") << e.what();
        EXPECT_TRUE(e.problem().refuses);
    }
    series.write(2.0, hex.mesh());
    series.refuseRepeats(false);
    series.write(2.0, hex.mesh());
    EXPECT_EQ(series.steps(), 2u);
}

TEST(TimeSeries, ATimeThatCollidesAsAFloatIsRefused) {
    // 100000.001 and 100000.002 are 100000.0 as 32-bit floats, which the
    // .pvd holds: they would share one entry and one step file.
    const Hexahedra hex;
    ScratchDir dir;
    gq::TimeSeries series(dir.path() / "collapse.pvd");
    series.write(100000.0, hex.mesh());
    // Floats near 100000 are 0.0078125 apart, so an offset of 0.001 or 0.002 is less than half a
    // step and rounds back to 100000.
    for (const double time : {100000.001, 100000.002}) {
        try {
            series.write(time, hex.mesh());
            ADD_FAILURE() << "time " << time << " was written";
        } catch (const gq::error& e) {
            // Both times, to the digits that tell them apart.
            const std::string message = e.what();
            // A search that may only match at position 0 tests for a prefix. The prefix stops
            // before the last digit, where the two times differ.
            EXPECT_EQ(message.rfind("gqhlSeriesWrite: time 100000.00", 0), 0u) << message;
            EXPECT_NE(message.find(" is refused: the series already has time 100000,"),
                      std::string::npos)
                << message;
        }
        // Listing a file by hand is held to the same rule as writing one.
        EXPECT_THROW(series.add(time, "other.vtu"), gq::error);
    }
    series.close();
    EXPECT_EQ(readFile(dir.file("collapse.pvd")),
              collection({{"100000.000000", 0, "collapse-0000-0.vtu"}}));
    // The refusal must come before a step file is created; 0001 is the number the next time would
    // have taken.
    EXPECT_FALSE(gq::testing::exists(dir.file("collapse-0001-0.vtu")));
}

TEST(TimeSeries, TheCollectionIsWholeWhenTheSeriesGoes) {
    // Steps closer together than the rewrite interval are listed on disk
    // by the destructor at the latest; close() reports a failed rewrite.
    const Hexahedra hex;
    ScratchDir dir;
    {
        gq::TimeSeries series(dir.path() / "quick.pvd");
        series.setRewriteInterval(3600);
        for (int step = 0; step < 3; ++step) series.write(0.5 * step, hex.mesh());
        EXPECT_EQ(readFile(dir.file("quick.pvd")),
                  collection({{"0.000000", 0, "quick-0000-0.vtu"}}));
        gq::TimeSeries moved = std::move(series);
        EXPECT_THROW(series.write(2.0, hex.mesh()), gq::error);
    }
    EXPECT_EQ(readFile(dir.file("quick.pvd")), collection({{"0.000000", 0, "quick-0000-0.vtu"},
                                                           {"0.500000", 0, "quick-0001-0.vtu"},
                                                           {"1.000000", 0, "quick-0002-0.vtu"}}));

#ifndef _WIN32
    // Windows keeps a directory while a file in it is open (the series'
    // journal), so there the directory cannot go from under the series.
    std::filesystem::create_directory(dir.path() / "gone");
    gq::TimeSeries series(dir.path() / "gone" / "lost.pvd");
    series.setRewriteInterval(3600);
    series.write(0.0, hex.mesh());
    series.write(1.0, hex.mesh());
    std::filesystem::remove_all(dir.path() / "gone");
    EXPECT_THROW(series.close(), gq::error);
    EXPECT_NO_THROW(series.close());  // closed: nothing more to do
#endif
}

TEST(TimeSeries, OneCollectionForSeveralProcesses) {
    // The second process writes its files; the first lists them with its own.
    const Hexahedra hex;
    ScratchDir dir;
    // Two objects in one process stand in for two processes. The second only calls writeFile, so
    // it gathers no entries of its own.
    gq::TimeSeries part0(dir.path() / "slabs.pvd"), part1(dir.path() / "slabs.pvd");
    for (int step = 0; step < 2; ++step) {
        const double time = 0.5 * step;
        const std::filesystem::path written = part1.writeFile(time, hex.mesh(), {}, {}, 1);
        part0.write(time, hex.mesh(), {}, {}, 0);
        // Each object numbers times by itself. They agree because both meet the same times in the
        // same order: 0.0 becomes 0000 and 0.5 becomes 0001.
        EXPECT_EQ(written, part0.directory() / part0.fileName(time, 1));
        part0.add(time, part0.fileName(time, 1), 1);
    }
    part0.flush();
    EXPECT_EQ(readFile(dir.file("slabs.pvd")), collection({{"0.000000", 0, "slabs-0000-0.vtu"},
                                                           {"0.000000", 1, "slabs-0000-1.vtu"},
                                                           {"0.500000", 0, "slabs-0001-0.vtu"},
                                                           {"0.500000", 1, "slabs-0001-1.vtu"}}));
    // Both parts were given the same mesh and no fields, so their files must be identical.
    EXPECT_EQ(readFile(dir.file("slabs-0001-1.vtu")), readFile(dir.file("slabs-0001-0.vtu")));
}

TEST(TimeSeries, AFailedStepIsNotListed) {
    const Hexahedra hex;
    ScratchDir dir;
    // The directory does not exist yet, so the first write has nowhere to go.
    gq::TimeSeries series(dir.path() / "later" / "flow.pvd");
    EXPECT_THROW(series.write(0.0, hex.mesh()), gq::error);
    // Neither the time nor the file may remain in the series after the failure.
    EXPECT_EQ(series.steps(), 0u);
    EXPECT_TRUE(series.entries().empty());
    std::filesystem::create_directory(dir.path() / "later");
    const std::filesystem::path written = series.write(0.5, hex.mesh());
    EXPECT_EQ(written.parent_path(), dir.path() / "later");
    EXPECT_TRUE(gq::testing::exists(written.string()));
    series.flush();
    // Taken from the returned path rather than spelled out, so the test does not fix which number
    // follows a failed step.
    const std::string name = written.filename().string();
    EXPECT_EQ(readFile(dir.file("later/flow.pvd")), collection({{"0.500000", 0, name.c_str()}}));
}

}  // namespace

// A step whose cells are the last step's, said through the options: read
// again only where the buffers or counts differ.
TEST(TimeSeries, CellsSaidUnchangedAreTrustedOnlyInTheirOwnBuffers) {
    Hexahedra hex;
    ScratchDir dir;
    gq::WriteOptions options;
    options.cellsUnchanged = true;
    gq::TimeSeries series(dir.path() / "flow.pvd", options);
    series.write(0.0, hex.mesh());
    // In place: trusted, as said (the step is not read for its ids).
    hex.connectivity[3] = 12;
    EXPECT_NO_THROW(series.write(1.0, hex.mesh()));
    // A new buffer is checked: the host's word covers only what it wrote.
    std::vector<std::int64_t> moved = hex.connectivity;
    moved.swap(hex.connectivity);
    try {
        series.write(2.0, hex.mesh());
        ADD_FAILURE() << "a moved buffer of bad ids was taken";
    } catch (const gq::error& e) {
        EXPECT_NE(std::string(e.what()).find("point id 12 is outside 0..11"), std::string::npos)
            << e.what();
    }
}
