// SPDX-License-Identifier: BSD-3-Clause
// What every runner of the shared tables (tests/hl/cases.json and
// restarts.json) reads and compares alike: the table itself, the names of
// its cases as test names, the entries a series lists, and the files a
// restart leaves in its directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/json.h"

namespace gridquill::test {

// The table in the JSON file `path`; fails the test where it cannot be read.
inline Json readTable(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return parseJson(text.str());
}

// A case's name as a test name: every character but letters and digits is
// "_".
inline std::string testName(std::string name) {
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

inline std::set<std::string> filesIn(const testing::ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// One entry a series lists, as a face gives it.
struct ListedEntry {
    double time;
    std::int32_t part;
    std::string file;
};

// The entries against the table's [time, part, file] triples, times as the
// 32-bit floats a .pvd holds.
inline void expectEntries(const std::vector<ListedEntry>& got, const Json& expected) {
    ASSERT_EQ(got.size(), expected.items.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Json& want = expected.items[i];
        EXPECT_EQ(static_cast<float>(got[i].time), static_cast<float>(want.items[0].number()))
            << "entry " << i;
        EXPECT_EQ(got[i].part, want.items[1].integer()) << "entry " << i;
        EXPECT_EQ(got[i].file, want.items[2].string()) << "entry " << i;
    }
}

// The directory of one restart case: its .pvd (unless null) and each of its
// files holding "old", written before the series resumes.
class RestartDir {
public:
    explicit RestartDir(const Json& c)
        : c_(c), pvdName_(c["stem"].string() + ".pvd"), pvd_(dir_.file(pvdName_)) {
        if (c["pvd"].kind != Json::Kind::Null) testing::writeFile(pvd_, c["pvd"].string());
        for (const Json& f : c["files"].items) {
            testing::writeFile(dir_.file(f.string()), "old");
            before_.insert(f.string());
        }
    }

    const std::string& pvd() const { return pvd_; }

    // A refused restart: the .pvd as the table wrote it, and no file more.
    void expectUntouched() const {
        EXPECT_EQ(testing::readFile(pvd_), c_["pvd"].string()) << "the refused .pvd is left as it was";
        std::set<std::string> names = before_;
        names.insert(pvdName_);
        EXPECT_EQ(filesIn(dir_), names);
    }

    // The .pvd after the resume: as the table gives it, or none.
    void expectPvdAfterResume() const {
        const Json& want = c_["expect"]["pvdAfterResume"];
        if (want.kind == Json::Kind::Null) {
            EXPECT_FALSE(testing::exists(pvd_));
        } else {
            EXPECT_EQ(testing::readFile(pvd_), want.string());
        }
    }

    // After close: `written` (the step files the new steps named, in order)
    // are the table's stepFiles and hold `stepBytes`; the .pvd is the
    // table's; every other file still holds "old"; no other file is made.
    void expectAfterClose(const std::vector<std::string>& written,
                          const std::string& stepBytes) const {
        const Json& expect = c_["expect"];
        std::vector<std::string> wanted;
        for (const Json& f : expect["stepFiles"].items) wanted.push_back(f.string());
        EXPECT_EQ(written, wanted);
        EXPECT_EQ(testing::readFile(pvd_), expect["pvdAfterClose"].string());
        std::set<std::string> after = before_;
        after.insert(pvdName_);
        for (const std::string& name : wanted) {
            EXPECT_EQ(testing::readFile(dir_.file(name)), stepBytes) << name;
            after.insert(name);
        }
        for (const std::string& name : before_) {
            if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
                EXPECT_EQ(testing::readFile(dir_.file(name)), "old") << name << " was written";
            }
        }
        EXPECT_EQ(filesIn(dir_), after);
    }

private:
    const Json& c_;
    testing::ScratchDir dir_;
    std::string pvdName_;
    std::string pvd_;
    std::set<std::string> before_;
};

}  // namespace gridquill::test
