// SPDX-License-Identifier: BSD-3-Clause
// The table of restarts (restarts.json) through gqhlSeriesResume: every
// collection before and after, byte for byte; the entries listed; which
// step files the new steps write, and that no other file is touched.
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hl/case_mesh.h"
#include "support/files.h"
#include "support/json.h"

using gridquill::test::CaseMeshes;
using gridquill::test::Json;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;

namespace {

// Every row of the table becomes one test of the Restart suite. The test fills a scratch directory
// from the row and resumes a series there, then either checks the refusal and stops, or writes the
// row's new steps, closes, and compares the whole directory with the row. The table is parsed
// once, on first use, because googletest asks for its size and row names while registering tests,
// before a test body runs. Files are compared only after the close, which may still have to
// rewrite the collection.
const Json& table() {
    static const Json parsed = [] {
        std::ifstream in(GQHL_RESTARTS_FILE, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return gridquill::test::parseJson(text.str());
    }();
    return parsed;
}

std::string lastError() {
    const char* message = nullptr;
    gqhlGetLastErrorMessage(&message);
    return message ? message : "";
}

// Directory iteration has no set order, so a set makes two listings comparable.
std::set<std::string> filesIn(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// The size is asserted first so that each index below exists on both sides. A fatal failure here
// leaves only this helper; the calling test goes on.
void expectEntries(GqhlSeries* series, const Json& expected) {
    ASSERT_EQ(gqhlSeriesSize(series), expected.items.size());
    for (uint64_t i = 0; i < expected.items.size(); ++i) {
        const Json& want = expected.items[i];
        double time = 0;
        int32_t part = -1;
        const char* file = nullptr;
        ASSERT_TRUE(gqhlSeriesEntry(series, i, &time, &part, &file));
        // Both times are rounded to float first, so a time that has been through 32 bits still
        // matches: 0.1 and 0.10000000149 are the same float.
        EXPECT_EQ(static_cast<float>(time), static_cast<float>(want.items[0].number()))
            << "entry " << i;
        EXPECT_EQ(part, want.items[1].integer()) << "entry " << i;
        EXPECT_EQ(std::string(file), want.items[2].string()) << "entry " << i;
    }
}

// The bytes of the step mesh as every new step writes it.
std::string stepBytes(const CaseMeshes& mesh) {
    // A scratch directory of its own keeps this reference file out of the listing that the test
    // checks.
    ScratchDir dir;
    const std::string file = dir.file("step.vtu");
    EXPECT_TRUE(gqhlWriteVtu(file.c_str(), mesh.meshes(), 1, &mesh.options())) << lastError();
    return readFile(file);
}

// The parameter is a row's index in "restarts", not the row itself.
class Restart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Restart, AsTheTableSays) {
    const Json& c = table()["restarts"].items[GetParam()];
    SCOPED_TRACE(c["why"].string());
    const Json& expect = c["expect"];
    ScratchDir dir;
    const std::string pvdName = c["stem"].string() + ".pvd";
    const std::string pvd = dir.file(pvdName);
    // A null "pvd" means that no collection exists before the resume, which is not the same as an
    // empty file.
    const bool hadPvd = c["pvd"].kind != Json::Kind::Null;
    if (hadPvd) gridquill::testing::writeFile(pvd, c["pvd"].string());
    // Holds the step files only. The .pvd is added separately on each path below, because after a
    // close it exists whether or not it did before.
    std::set<std::string> before;
    for (const Json& f : c["files"].items) {
        // The content "old" is a marker: a file that still reads so at the end was not written.
        gridquill::testing::writeFile(dir.file(f.string()), "old");
        before.insert(f.string());
    }
    const CaseMeshes mesh(table()["stepMesh"]);

    GqhlSeries* series = nullptr;
    const bool resumed =
        gqhlSeriesResume(pvd.c_str(), c["restartTime"].number(), &mesh.options(), &series);
    if (expect["verdict"].string() == "refused") {
        EXPECT_FALSE(resumed);
        EXPECT_EQ(series, nullptr);
        const std::string message = lastError();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind("gqhlSeriesResume: ", 0), 0u) << message;
        for (const Json& part : expect["message"].items)
            EXPECT_NE(message.find(part.string()), std::string::npos) << message;
        // A refused row therefore needs a "pvd" of its own: it is read back here and its name is
        // expected in the directory.
        EXPECT_EQ(readFile(pvd), c["pvd"].string()) << "the refused .pvd is left as it was";
        before.insert(pvdName);
        EXPECT_EQ(filesIn(dir), before);
        return;
    }
    ASSERT_TRUE(resumed) << lastError();
    expectEntries(series, expect["entries"]);
    if (expect["pvdAfterResume"].kind == Json::Kind::Null) {
        EXPECT_FALSE(gridquill::testing::exists(pvd));
    } else {
        EXPECT_EQ(readFile(pvd), expect["pvdAfterResume"].string());
    }

    std::vector<std::string> written;
    for (const Json& step : expect["steps"].items) {
        const double time = step["time"].number();
        std::vector<int32_t> parts;
        for (const Json& p : step["parts"].items) {
            parts.push_back(static_cast<int32_t>(p.integer()));
            char name[64];
            uint64_t length = 0;
            // The name is asked for before the step is written, so the final directory check also
            // proves that the write used the predicted name.
            ASSERT_TRUE(gqhlSeriesStepFileName(series, time, parts.back(), name, sizeof name,
                                               &length))
                << gqhlSeriesErrorMessage(series);
            // The string is cut by the reported length, so a length that counted the terminator
            // would fail the comparison with the wanted names.
            written.emplace_back(name, length);
        }
        // Each part gets the same mesh, which is why one set of reference bytes serves for all
        // step files.
        const std::vector<GqhlMesh> meshes(parts.size(), mesh.meshes()[0]);
        ASSERT_TRUE(gqhlSeriesWrite(series, time, meshes.data(), parts.data(), parts.size()))
            << gqhlSeriesErrorMessage(series);
    }
    std::vector<std::string> wanted;
    for (const Json& f : expect["stepFiles"].items) wanted.push_back(f.string());
    EXPECT_EQ(written, wanted);
    // Despite its key, this list is checked before the close, since the handle is gone afterwards.
    expectEntries(series, expect["entriesAfterClose"]);
    ASSERT_TRUE(gqhlSeriesClose(series)) << lastError();

    EXPECT_EQ(readFile(pvd), expect["pvdAfterClose"].string());
    const std::string bytes = stepBytes(mesh);
    std::set<std::string> after = before;
    after.insert(pvdName);
    for (const std::string& name : wanted) {
        EXPECT_EQ(readFile(dir.file(name)), bytes) << name;
        after.insert(name);
    }
    for (const std::string& name : before) {
        // A name in both lists is an old file that a new step replaces; it was compared with the
        // new bytes above.
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
            EXPECT_EQ(readFile(dir.file(name)), "old") << name << " was written";
        }
    }
    // Equality of the sets also catches a deleted file and a leftover one.
    EXPECT_EQ(filesIn(dir), after);
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = table()["restarts"].items[info.param]["name"].string();
    // googletest allows only letters, digits and underscores in a test name, so "a-b" becomes
    // "a_b"; rows must still differ after this. The cast is needed because isalnum is undefined
    // for negative char values.
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
        '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Restart,
                         ::testing::Range<std::size_t>(0, table()["restarts"].items.size()),
                         caseName);

}  // namespace
