// SPDX-License-Identifier: BSD-3-Clause
// The table of restarts (tests/hl/restarts.json) through
// gridquill::TimeSeries::resume: the collection before and after, byte for
// byte; the entries listed; the step files the new steps write, and no
// other file touched; a refused collection left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "face_case.h"
#include "gridquill.hpp"
#include "hl/case_mesh.h"
#include "support/files.h"
#include "support/json.h"
#include "support/table.h"

namespace gq = gridquill;
using gridquill::test::CaseMeshes;
using gridquill::test::Json;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;

namespace {

// Checks resuming a series against cases read from JSON. The suite makes one test per index into
// the "restarts" array, and each test lays out its own directory from that case. A refused case
// ends after the error text and the untouched directory are checked. The others go on to resume,
// write the listed steps and close, with the entries compared before and after the writes and the
// files last.
const Json& table() {
    static const Json parsed = gridquill::test::readTable(GQHL_RESTARTS_FILE);
    return parsed;
}

std::vector<gridquill::test::ListedEntry> entries(const gq::TimeSeries& series) {
    std::vector<gridquill::test::ListedEntry> listed;
    for (const gq::SeriesEntry& e : series.entries()) listed.push_back({e.time, e.part, e.file.string()});
    return listed;
}

class Restart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Restart, AsTheTableSays) {
    const Json& c = table()["restarts"].items[GetParam()];
    SCOPED_TRACE(c["why"].string());
    const Json& expect = c["expect"];
    const gridquill::test::RestartDir dir(c);
    const std::string& pvd = dir.pvd();
    const CaseMeshes meshes(table()["stepMesh"]);
    const auto step = gridquill::testing::faceCase(meshes);
    // Both branches below dereference step, so a failed build has to end the test here.
    ASSERT_TRUE(step);

    if (expect["verdict"].string() == "refused") {
        try {
            (void)gq::TimeSeries::resume(pvd, c["restartTime"].number(), step->options);
            ADD_FAILURE() << "resumed, but the table refuses it";
        } catch (const gq::error& e) {
            const std::string message = e.what();
            // Each fragment must occur somewhere in the message; their order is not checked.
            for (const Json& part : expect["message"].items) {
                EXPECT_NE(message.find(part.string()), std::string::npos) << message;
            }
        }
        dir.expectUntouched();
        return;
    }

    gq::TimeSeries series = gq::TimeSeries::resume(pvd, c["restartTime"].number(), step->options);
    gridquill::test::expectEntries(entries(series), expect["entries"]);
    // Has to come before the first write, since a write may rewrite the .pvd.
    dir.expectPvdAfterResume();
    std::vector<std::string> written;
    for (const Json& s : expect["steps"].items) {
        for (const Json& p : s["parts"].items) {
            const auto part = static_cast<std::int32_t>(p.integer());
            written.push_back(
                series.write(s["time"].number(), step->mesh, {}, {}, part).filename().string());
        }
    }
    gridquill::test::expectEntries(entries(series), expect["entriesAfterClose"]);
    series.close();

    // The steps all write the same mesh without fields, so one file stands as the reference for
    // them all. It lies in a directory of its own so that it does not appear among the files of
    // the resumed series.
    ScratchDir reference;
    gq::writeVtu(reference.path() / "step.vtu", step->mesh, {}, {}, step->options);
    dir.expectAfterClose(written, readFile(reference.file("step.vtu")));
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    return gridquill::test::testName(table()["restarts"].items[info.param]["name"].string());
}

INSTANTIATE_TEST_SUITE_P(Table, Restart,
                         ::testing::Range<std::size_t>(0, table()["restarts"].items.size()),
                         caseName);

}  // namespace
