// SPDX-License-Identifier: BSD-3-Clause
// The table of cases (cases.json) through the C library: every accepted
// mesh passes gqhlCheck and is written, byte for byte where the table gives
// the bytes; every refused one is refused by gqhlWriteVtu, before any file
// is made, with a message that names its place, and gqhlCheck lists its
// rule there. With GQHL_CASES_OUT set, the accepted files are also written
// into that directory for the readers (cases_read_back.py).
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hl/case_mesh.h"
#include "support/files.h"
#include "support/json.h"
#include "support/table.h"

using gridquill::test::CaseMeshes;
using gridquill::test::Json;

namespace {

// Parses the case table on first use and keeps it for the whole process, so the tests share one
// copy. One test checks the table itself; the other two walk the same list and each skip the
// verdicts that are not theirs. For each case they keep, a CaseMeshes supplies the pointers, count
// and options to both the write and the check, so the two are compared on the same input.
const Json& table() {
    static const Json parsed = gridquill::test::readTable(GQHL_CASES_FILE);
    return parsed;
}

// Copies the message into a string of its own; a null message becomes an empty string, so the
// result can be compared or streamed directly.
std::string lastError() {
    const char* message = nullptr;
    gqhlGetLastErrorMessage(&message);
    return message ? message : "";
}

// Gives two lowercase digits per byte, high half first: 0xAF becomes "af". The loop variable is
// unsigned so that bytes from 0x80 up still index digits within 0..15.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Lists a whole report as failure text, one line per problem. Each rule must be a non-null string,
// since a std::string is built from it.
std::string problems(const GqhlReport* report) {
    std::string out;
    for (uint64_t i = 0; i < gqhlReportSize(report); ++i) {
        GqhlProblem p{};
        gqhlReportProblem(report, i, &p);
        out += std::string(p.rule) + " " + p.description + "\n";
    }
    return out;
}

TEST(Cases, TableIsWellFormed) {
    const Json& cases = table()["cases"];
    // With an empty table the loops of the other tests would pass without checking anything.
    ASSERT_GT(cases.items.size(), 0u);
    for (const Json& c : cases.items) {
        SCOPED_TRACE(c["name"].string());
        const std::string& verdict = c["expect"]["verdict"].string();
        EXPECT_TRUE(verdict == "accepted" || verdict == "refused");
        // The meshes are built and dropped at once; only a throw from the constructor counts here.
        EXPECT_NO_THROW(CaseMeshes{c});
    }
}

TEST(Cases, AcceptedMeshesPassAndAreWrittenAsExpected) {
    gridquill::testing::ScratchDir dir;
    const char* out = std::getenv("GQHL_CASES_OUT");
    for (const Json& c : table()["cases"].items) {
        const Json& expect = c["expect"];
        if (expect["verdict"].string() != "accepted") continue;
        const std::string& name = c["name"].string();
        SCOPED_TRACE(name);
        const CaseMeshes meshes(c);

        GqhlReport* report = nullptr;
        ASSERT_TRUE(gqhlCheck(meshes.meshes(), meshes.size(), &meshes.options(), &report));
        // Only errors are counted, so problems of another severity may remain in the report; the
        // loop below looks at each of them.
        EXPECT_EQ(gqhlReportCount(report, GQHL_SEVERITY_ERROR), 0u) << problems(report);
        // What the write takes no problem may say it refuses.
        for (uint64_t i = 0; i < gqhlReportSize(report); ++i) {
            GqhlProblem p{};
            ASSERT_TRUE(gqhlReportProblem(report, i, &p));
            EXPECT_EQ(p.refuses, 0) << p.description;
        }
        gqhlReportFree(report);

        const std::string file = dir.file(name + ".vtu");
        ASSERT_TRUE(gqhlWriteVtu(file.c_str(), meshes.meshes(), meshes.size(), &meshes.options()))
            << lastError();
        const std::string bytes = gridquill::testing::readFile(file);
        // The two forms of expected content are independent and optional. A case with neither
        // tests only that the check and the write succeed.
        if (expect.has("bytes")) {
            EXPECT_EQ(bytes, expect["bytes"].string());
        }
        if (expect.has("hex")) {
            EXPECT_EQ(hex(bytes), expect["hex"].string());
        }
        if (out) {
            const std::string copy = std::string(out) + "/" + name + ".vtu";
            ASSERT_TRUE(gqhlWriteVtu(copy.c_str(), meshes.meshes(), meshes.size(), &meshes.options()))
                << lastError();
        }
    }
}

TEST(Cases, RefusedMeshesAreRefusedWhereTheFaultIs) {
    gridquill::testing::ScratchDir dir;
    for (const Json& c : table()["cases"].items) {
        const Json& expect = c["expect"];
        if (expect["verdict"].string() != "refused") continue;
        const std::string& name = c["name"].string();
        SCOPED_TRACE(name);
        const CaseMeshes meshes(c);
        const std::string rule = expect["rule"].string();
        // Rule and piece are read without asking whether they exist, so a refused case has to give
        // both; section, array and index may be left out.
        const uint64_t piece = expect["piece"].unsignedInteger();

        // The write: refused, nothing made, the place in the message.
        const std::string file = dir.file(name + ".vtu");
        EXPECT_FALSE(gqhlWriteVtu(file.c_str(), meshes.meshes(), meshes.size(), &meshes.options()));
        EXPECT_FALSE(gridquill::testing::exists(file));
        // Copied before the further library calls, because it is compared again after them.
        const std::string message = lastError();
        // A search that may only start at position 0 makes this a test of the prefix.
        EXPECT_EQ(message.rfind("gqhlWriteVtu: piece " + std::to_string(piece), 0), 0u) << message;
        if (expect.has("array")) {
            EXPECT_NE(message.find("array \"" + expect["array"].string() + "\""), std::string::npos)
                << message;
        }
        if (expect.has("index")) {
            // The colon closes the number, so an expected index 7 is not satisfied by "index 70:".
            EXPECT_NE(message.find("index " + expect["index"].text + ":"), std::string::npos)
                << message;
        }

        // The refusal read from the library, without the message's text.
        GqhlProblem refusal{};
        ASSERT_TRUE(gqhlGetLastRefusal(&refusal)) << message;
        EXPECT_EQ(refusal.rule, rule);
        EXPECT_EQ(refusal.piece, piece);
        EXPECT_EQ(refusal.refuses, 1);
        // A section the table leaves out is compared with itself and so passes. A missing array or
        // index is stricter: the refusal must then carry an empty name or GQHL_NONE.
        EXPECT_EQ(refusal.section, expect.has("section") ? expect["section"].string() : refusal.section);
        EXPECT_EQ(refusal.array, expect.has("array") ? expect["array"].string() : std::string());
        EXPECT_EQ(refusal.index,
                  expect.has("index") ? expect["index"].unsignedInteger() : GQHL_NONE);
        EXPECT_EQ(message, std::string("gqhlWriteVtu: ") + refusal.description);

        // The check: the same rule at the same place.
        GqhlReport* report = nullptr;
        ASSERT_TRUE(gqhlCheck(meshes.meshes(), meshes.size(), &meshes.options(), &report));
        bool found = false;
        // The matching problem may stand anywhere in the report, so the loop passes over others
        // and stops at the first match.
        for (uint64_t i = 0; i < gqhlReportSize(report) && !found; ++i) {
            GqhlProblem p{};
            ASSERT_TRUE(gqhlReportProblem(report, i, &p));
            // A section or array missing from the table accepts whatever the problem holds, but a
            // missing index still demands GQHL_NONE.
            found = rule == p.rule && p.piece == piece &&
                    (!expect.has("section") || expect["section"].string() == p.section) &&
                    (!expect.has("array") || expect["array"].string() == p.array) &&
                    (expect.has("index") ? p.index == expect["index"].unsignedInteger()
                                         : p.index == GQHL_NONE);
            if (found) {
                EXPECT_NE(message.find(p.message), std::string::npos) << message;
                EXPECT_EQ(p.refuses, 1) << p.description;
            }
        }
        EXPECT_TRUE(found) << problems(report);
        gqhlReportFree(report);
    }
}

}  // namespace
