// SPDX-License-Identifier: BSD-3-Clause
// The table of restarts (tests/hl/restarts.json) through
// gridquill::TimeSeries::resume: the collection before and after, byte for
// byte; the entries listed; the step files the new steps write, and no
// other file touched; a refused collection left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "face_case.h"
#include "gridquill.hpp"
#include "hl/case_mesh.h"
#include "support/files.h"
#include "support/json.h"

namespace gq = gridquill;
using gridquill::test::CaseMeshes;
using gridquill::test::Json;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;

namespace {

// Drives TimeSeries::resume from a JSON table, one parameterised test per entry. A test rebuilds
// the entry's starting state in a fresh scratch directory, the collection's text and the old step
// files, and then takes one of two paths. Either resume must throw and leave the directory as it
// was, or the series resumes, writes the listed steps and closes, with the bytes on disk compared
// along the way. The test parameter is only an index; registration, the test names and the test
// body all look the entry up in the same parsed table. It is parsed once, on first use, into a
// function-local static, so the references handed out stay valid for the whole run.
const Json& table() {
    static const Json parsed = [] {
        std::ifstream in(GQHL_RESTARTS_FILE, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return gridquill::test::parseJson(text.str());
    }();
    return parsed;
}

// Names come back in a set because the order of directory iteration is unspecified; two sets then
// compare equal whatever that order was. The iterator does not descend, so a subdirectory would
// show up only as its own name.
std::set<std::string> filesIn(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Expects each entry of the table as an array of time, part and file, in the order the series
// lists them. The size check guards the indexing below; as a fatal assertion inside a helper it
// returns from this function only, and the calling test runs on.
void expectEntries(const gq::TimeSeries& series, const Json& expected) {
    const std::vector<gq::SeriesEntry> entries = series.entries();
    ASSERT_EQ(entries.size(), expected.items.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Json& want = expected.items[i];
        // Both sides are narrowed to float, the precision the .pvd holds. A table time of 0.1 is a
        // double and would differ from an entry that had gone through a float.
        EXPECT_EQ(static_cast<float>(entries[i].time), static_cast<float>(want.items[0].number()))
            << "entry " << i;
        EXPECT_EQ(entries[i].part, want.items[1].integer()) << "entry " << i;
        EXPECT_EQ(entries[i].file.string(), want.items[2].string()) << "entry " << i;
    }
}

class Restart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Restart, AsTheTableSays) {
    const Json& c = table()["restarts"].items[GetParam()];
    SCOPED_TRACE(c["why"].string());
    const Json& expect = c["expect"];
    ScratchDir dir;
    const std::string pvdName = c["stem"].string() + ".pvd";
    const std::string pvd = dir.file(pvdName);
    // A null "pvd" stands for a restart with no collection on disk, so no file is created for it.
    if (c["pvd"].kind != Json::Kind::Null) gridquill::testing::writeFile(pvd, c["pvd"].string());
    std::set<std::string> before;
    for (const Json& f : c["files"].items) {
        // The marker text is what later tells an untouched file from one a step has overwritten.
        gridquill::testing::writeFile(dir.file(f.string()), "old");
        before.insert(f.string());
    }
    const CaseMeshes meshes(table()["stepMesh"]);
    const auto step = gridquill::testing::faceCase(meshes);
    ASSERT_TRUE(step);

    if (expect["verdict"].string() == "refused") {
        try {
            (void)gq::TimeSeries::resume(pvd, c["restartTime"].number(), step->options);
            // This failure does not end the test, so the checks on the directory below still run.
            ADD_FAILURE() << "resumed, but the table refuses it";
        } catch (const gq::error& e) {
            const std::string message = e.what();
            for (const Json& part : expect["message"].items) {
                EXPECT_NE(message.find(part.string()), std::string::npos) << message;
            }
        }
        EXPECT_EQ(readFile(pvd), c["pvd"].string()) << "the refused .pvd is left as it was";
        // The old step files alone are in the set so far; the collection has to join them before
        // the directory can be compared.
        before.insert(pvdName);
        EXPECT_EQ(filesIn(dir), before);
        return;
    }

    gq::TimeSeries series = gq::TimeSeries::resume(pvd, c["restartTime"].number(), step->options);
    expectEntries(series, expect["entries"]);
    if (expect["pvdAfterResume"].kind == Json::Kind::Null) {
        EXPECT_FALSE(gridquill::testing::exists(pvd));
    } else {
        EXPECT_EQ(readFile(pvd), expect["pvdAfterResume"].string());
    }
    // A vector, not a set, so the comparison with the table covers the order of the writes as well
    // as the names.
    std::vector<std::string> written;
    for (const Json& s : expect["steps"].items) {
        for (const Json& p : s["parts"].items) {
            const auto part = static_cast<std::int32_t>(p.integer());
            written.push_back(
                series.write(s["time"].number(), step->mesh, {}, {}, part).filename().string());
        }
    }
    std::vector<std::string> wanted;
    for (const Json& f : expect["stepFiles"].items) wanted.push_back(f.string());
    EXPECT_EQ(written, wanted);
    expectEntries(series, expect["entriesAfterClose"]);
    series.close();
    EXPECT_EQ(readFile(pvd), expect["pvdAfterClose"].string());

    // All steps write the same mesh with the same options and no fields, so a single file written
    // by writeVtu gives the bytes expected of each.
    ScratchDir reference;
    gq::writeVtu(reference.path() / "step.vtu", step->mesh, {}, {}, step->options);
    const std::string bytes = readFile(reference.file("step.vtu"));
    // A set merges the names: a step file that existed before and is written again counts once.
    std::set<std::string> after = before;
    after.insert(pvdName);
    for (const std::string& name : wanted) {
        EXPECT_EQ(readFile(dir.file(name)), bytes) << name;
        after.insert(name);
    }
    for (const std::string& name : before) {
        // Old files that a new step replaces were compared with the reference above; the others
        // must still hold their marker.
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
            EXPECT_EQ(readFile(dir.file(name)), "old") << name << " was written";
        }
    }
    EXPECT_EQ(filesIn(dir), after);
}

// GoogleTest accepts only letters, digits and underscores here and needs distinct names, so two
// entries that differ in punctuation alone, such as "a-b" and "a b", would clash. The cast matters
// because isalnum is undefined for a negative char.
std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = table()["restarts"].items[info.param]["name"].string();
    std::replace_if(
        name.begin(), name.end(),
        [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
}

// Range leaves out its end, so the indexes run from 0 to the number of entries less one.
INSTANTIATE_TEST_SUITE_P(Table, Restart,
                         ::testing::Range<std::size_t>(0, table()["restarts"].items.size()),
                         caseName);

}  // namespace
