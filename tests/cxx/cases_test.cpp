// SPDX-License-Identifier: BSD-3-Clause
// The table of cases (tests/hl/cases.json) through the C++ face: each mesh
// built as a gridquill::Mesh with its Fields, checked with check() and
// written with writeVtu(). Accepted meshes pass and give the table's bytes;
// refused ones throw gridquill::error naming the table's place, make no
// file, and check() lists the rule there. The face takes a mesh's counts
// from its points and offsets, and writes one mesh a call: a case whose
// counts differ from those (an explicit count the arrays contradict) must
// still be refused, and a case of several meshes is the C library's alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gridquill.hpp"
#include "face_case.h"
#include "hl/case_mesh.h"
#include "support/files.h"
#include "support/json.h"
#include "support/table.h"

namespace gq = gridquill;
using gridquill::test::CaseMeshes;
using gridquill::test::Json;
using gridquill::testing::FaceCase;
using gridquill::testing::faceCase;

namespace {

const Json& table() {
    static const Json parsed = gridquill::test::readTable(GQHL_CASES_FILE);
    return parsed;
}

std::string listed(const gq::Report& report) {
    std::string out;
    for (const gq::Problem& p : report) out += p.rule + " " + gq::describe(p) + "\n";
    return out;
}

TEST(FaceCases, EveryCaseOfOneMeshGivesTheTablesVerdict) {
    gq::testing::ScratchDir dir;
    for (const Json& entry : table()["cases"].items) {
        const std::string& name = entry["name"].string();
        SCOPED_TRACE(name);
        const CaseMeshes meshes(entry);
        if (meshes.size() != 1) continue;
        const std::optional<FaceCase> c = faceCase(meshes);
        ASSERT_TRUE(c) << "a mesh the runner cannot build as a gridquill::Mesh";
        const Json& expect = entry["expect"];
        const std::string file = dir.file(name + ".vtu");
        const gq::Report report = gq::check(c->mesh, c->pointFields, c->cellFields, c->options);

        if (c->rows) {
            // Rows of cell arrays are what they hold, one value a tuple.
            EXPECT_EQ(report.errors(), 0u) << listed(report);
            EXPECT_NO_THROW(gq::writeVtu(file, c->mesh, c->pointFields, c->cellFields, c->options));
            continue;
        }
        if (expect["verdict"].string() == "accepted") {
            ASSERT_TRUE(c->exact) << "an accepted case has counts the face cannot give";
            EXPECT_EQ(report.errors(), 0u) << listed(report);
            gq::writeVtu(file, c->mesh, c->pointFields, c->cellFields, c->options);
            const std::string bytes = gq::testing::readFile(file);
            if (expect.has("bytes")) {
                EXPECT_EQ(bytes, expect["bytes"].string());
            }
            continue;
        }

        std::string message;
        try {
            gq::writeVtu(file, c->mesh, c->pointFields, c->cellFields, c->options);
            ADD_FAILURE() << "written, but the table refuses it";
        } catch (const gq::refusal& e) {
            message = e.what();
            // The refusing problem, as the check lists it.
            EXPECT_EQ(e.problem().rule, expect["rule"].string());
            EXPECT_TRUE(e.problem().refuses);
            EXPECT_EQ(message, "gqhlWriteVtu: " + e.problem().description);
        }
        EXPECT_FALSE(gq::testing::exists(file));
        EXPECT_FALSE(report.empty());
        if (!c->exact) continue;  // refused, for what the face's counts make of it
        const std::uint64_t piece = expect["piece"].unsignedInteger();
        EXPECT_EQ(message.rfind("gqhlWriteVtu: piece " + std::to_string(piece), 0), 0u) << message;
        if (expect.has("array")) {
            EXPECT_NE(message.find("array \"" + expect["array"].string() + "\""), std::string::npos)
                << message;
        }
        if (expect.has("index")) {
            EXPECT_NE(message.find("index " + expect["index"].text + ":"), std::string::npos)
                << message;
        }
        bool found = false;
        for (const gq::Problem& p : report) {
            found = found ||
                    (p.rule == expect["rule"].string() && p.piece == piece &&
                     (!expect.has("section") || p.section == expect["section"].string()) &&
                     (!expect.has("array") || p.array == expect["array"].string()) &&
                     (expect.has("index") ? p.index == expect["index"].unsignedInteger()
                                          : !p.index.has_value()));
        }
        EXPECT_TRUE(found) << listed(report);
    }
}

}  // namespace
