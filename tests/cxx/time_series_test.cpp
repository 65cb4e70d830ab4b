// SPDX-License-Identifier: BSD-3-Clause
// gridquill::TimeSeries: each step writes its file and rewrites the .pvd,
// which lists exactly the steps written so far; parts, repeated steps,
// several processes on one collection, and a failed step.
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

struct Entry {
    const char* timestep;
    int part;
    const char* file;
};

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
    const char* names[] = {"flow-0000-0.vtu", "flow-0001-0.vtu", "flow-0002-0.vtu"};
    const char* times[] = {"0.000000", "0.250000", "0.500000"};
    std::vector<Entry> listed;
    for (int step = 0; step < 3; ++step) {
        for (double& t : hex.temperature) t += 1.0;
        const std::filesystem::path file = series.write(
            0.25 * step, hex.mesh(),
            {{"T", hex.temperature, Attribute::Scalars}, {"U", hex.velocity, Attribute::Vectors}},
            {{"id", hex.id, Attribute::Scalars}});
        EXPECT_EQ(file, dir.path() / names[step]);
        ASSERT_TRUE(gq::testing::writeThroughC(dir.file("c.vtu"), {hex.c(true)}));
        EXPECT_EQ(readFile(file.string()), readFile(dir.file("c.vtu"))) << step;
        listed.push_back({times[step], 0, names[step]});
        EXPECT_EQ(readFile(dir.file("flow.pvd")), collection(listed)) << step;
        EXPECT_EQ(series.steps(), static_cast<std::size_t>(step + 1));
    }
}

TEST(TimeSeries, PartsAndRepeatedSteps) {
    const Hexahedra hex;
    ScratchDir dir;
    gq::TimeSeries series(dir.path() / "run.pvd", {gq::Format::Text});
    series.write(1.0, hex.mesh(), {}, {}, 0);
    series.write(1.0, hex.mesh(), {}, {}, 1);
    series.write(2.0, hex.mesh(), {}, {}, 1);
    series.write(1.0, hex.mesh(), {{"T", hex.temperature}}, {}, 1);  // again: replaces its entry
    series.add(2.0, "elsewhere/run-2-0.vtu", 0);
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
    EXPECT_EQ(series.items().size(), 5u);
}

TEST(TimeSeries, OneCollectionForSeveralProcesses) {
    // The second process writes its files; the first lists them with its own.
    const Hexahedra hex;
    ScratchDir dir;
    gq::TimeSeries part0(dir.path() / "slabs.pvd"), part1(dir.path() / "slabs.pvd");
    for (int step = 0; step < 2; ++step) {
        const double time = 0.5 * step;
        const std::filesystem::path written = part1.writeFile(time, hex.mesh(), {}, {}, 1);
        part0.write(time, hex.mesh(), {}, {}, 0);
        EXPECT_EQ(written, part0.directory() / part0.fileName(time, 1));
        part0.add(time, part0.fileName(time, 1), 1);
    }
    EXPECT_EQ(readFile(dir.file("slabs.pvd")), collection({{"0.000000", 0, "slabs-0000-0.vtu"},
                                                           {"0.000000", 1, "slabs-0000-1.vtu"},
                                                           {"0.500000", 0, "slabs-0001-0.vtu"},
                                                           {"0.500000", 1, "slabs-0001-1.vtu"}}));
    EXPECT_EQ(readFile(dir.file("slabs-0001-1.vtu")), readFile(dir.file("slabs-0001-0.vtu")));
}

TEST(TimeSeries, AFailedStepIsNotListed) {
    const Hexahedra hex;
    ScratchDir dir;
    gq::TimeSeries series(dir.path() / "later" / "flow.pvd");
    EXPECT_THROW(series.write(0.0, hex.mesh()), gq::error);
    EXPECT_EQ(series.steps(), 0u);
    EXPECT_TRUE(series.items().empty());
    std::filesystem::create_directory(dir.path() / "later");
    EXPECT_EQ(series.write(0.5, hex.mesh()), dir.path() / "later" / "flow-0000-0.vtu");
    EXPECT_EQ(readFile(dir.file("later/flow.pvd")),
              collection({{"0.500000", 0, "flow-0000-0.vtu"}}));
}

}  // namespace
