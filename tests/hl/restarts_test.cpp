// SPDX-License-Identifier: BSD-3-Clause
// The table of restarts (restarts.json) through gqhlSeriesResume: every
// collection before and after, byte for byte; the entries listed; which
// step files the new steps write, and that no other file is touched.
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#include <string>
#include <vector>

#include "hl/case_mesh.h"
#include "support/files.h"
#include "support/json.h"
#include "support/table.h"

using gridquill::test::CaseMeshes;
using gridquill::test::Json;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;

namespace {

// Runs one parameterised test per restart in the table, which is parsed once and also holds the
// mesh used for the new steps. Each run sets up a directory, resumes the series at the given time
// and then follows the verdict. A refusal ends after the message and the untouched directory are
// checked. Otherwise the entries and collection are compared, the steps written, the entries
// compared again, and the series closed before the final look at the files.
const Json& table() {
    static const Json parsed = gridquill::test::readTable(GQHL_RESTARTS_FILE);
    return parsed;
}

std::string lastError() {
    const char* message = nullptr;
    gqhlGetLastErrorMessage(&message);
    return message ? message : "";
}

// The starting part -1 and the text "(none)" make an unfilled part or a null file name visible in
// the comparison.
std::vector<gridquill::test::ListedEntry> entries(GqhlSeries* series) {
    std::vector<gridquill::test::ListedEntry> listed;
    for (uint64_t i = 0; i < gqhlSeriesSize(series); ++i) {
        double time = 0;
        int32_t part = -1;
        const char* file = nullptr;
        EXPECT_TRUE(gqhlSeriesEntry(series, i, &time, &part, &file));
        listed.push_back({time, part, file ? file : "(none)"});
    }
    return listed;
}

// The bytes of the step mesh as every new step writes it.
std::string stepBytes(const CaseMeshes& mesh) {
    // A directory apart from the restart's own, so this reference file does not appear among the
    // files being checked there.
    ScratchDir dir;
    const std::string file = dir.file("step.vtu");
    EXPECT_TRUE(gqhlWriteVtu(file.c_str(), mesh.meshes(), 1, &mesh.options())) << lastError();
    return readFile(file);
}

// The parameter is an index into the table's restarts.
class Restart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Restart, AsTheTableSays) {
    const Json& c = table()["restarts"].items[GetParam()];
    SCOPED_TRACE(c["why"].string());
    const Json& expect = c["expect"];
    const gridquill::test::RestartDir dir(c);
    const std::string& pvd = dir.pvd();
    const CaseMeshes mesh(table()["stepMesh"]);

    // Starts as null so that the refused branch can tell that no handle was handed out.
    GqhlSeries* series = nullptr;
    const bool resumed =
        gqhlSeriesResume(pvd.c_str(), c["restartTime"].number(), &mesh.options(), &series);
    if (expect["verdict"].string() == "refused") {
        EXPECT_FALSE(resumed);
        EXPECT_EQ(series, nullptr);
        const std::string message = lastError();
        EXPECT_EQ(message.rfind("gqhlSeriesResume: ", 0), 0u) << message;
        for (const Json& part : expect["message"].items)
            EXPECT_NE(message.find(part.string()), std::string::npos) << message;
        dir.expectUntouched();
        return;
    }
    ASSERT_TRUE(resumed) << lastError();
    gridquill::test::expectEntries(entries(series), expect["entries"]);
    // Has to come before the first step is written, while the collection is still as the resume
    // left it.
    dir.expectPvdAfterResume();

    std::vector<std::string> written;
    for (const Json& step : expect["steps"].items) {
        const double time = step["time"].number();
        std::vector<int32_t> parts;
        for (const Json& p : step["parts"].items) {
            parts.push_back(static_cast<int32_t>(p.integer()));
            char name[64];
            uint64_t length = 0;
            ASSERT_TRUE(gqhlSeriesStepFileName(series, time, parts.back(), name, sizeof name,
                                               &length))
                << gqhlSeriesErrorMessage(series);
            // Built from the returned length, not by looking for a terminator.
            written.emplace_back(name, length);
        }
        // The copies share one mesh's buffers, which must outlive the write. One mesh for every
        // part is also why a single stepBytes result can stand for all the new files.
        const std::vector<GqhlMesh> meshes(parts.size(), mesh.meshes()[0]);
        ASSERT_TRUE(gqhlSeriesWrite(series, time, meshes.data(), parts.data(), parts.size()))
            << gqhlSeriesErrorMessage(series);
    }
    // Listed while the series is still open, since the handle cannot be used once it is closed.
    gridquill::test::expectEntries(entries(series), expect["entriesAfterClose"]);
    ASSERT_TRUE(gqhlSeriesClose(series)) << lastError();
    dir.expectAfterClose(written, stepBytes(mesh));
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    return gridquill::test::testName(table()["restarts"].items[info.param]["name"].string());
}

// The range leaves out its end, so three restarts give the indexes 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Table, Restart,
                         ::testing::Range<std::size_t>(0, table()["restarts"].items.size()),
                         caseName);

}  // namespace
