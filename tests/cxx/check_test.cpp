// SPDX-License-Identifier: BSD-3-Clause
// gridquill::check over a mesh in memory: a good mesh passes in both
// forms, and each single fault is found where it is.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gridquill.hpp"
#include "hexahedra.h"

namespace gq = gridquill;
using gq::Attribute;
using gq::testing::Hexahedra;

namespace {

// Runs gridquill::check on a small mesh of two cells and compares the problems it returns with the
// rule, severity and place expected for each change made to the mesh or its fields. Nothing is
// written to disk; the format passed in the options only tells the check which form to judge the
// values for. This helper joins a report into one line per problem, which the tests print when an
// expectation fails.
std::string described(const gq::Report& report) {
    std::string text;
    for (const gq::Problem& problem : report.problems) text += gq::describe(problem) + "\n";
    return text;
}

TEST(Check, AGoodMeshPasses) {
    const Hexahedra hex;
    for (const gq::Format format : {gq::Format::Text, gq::Format::Appended}) {
        const gq::Report report = gq::check(
            hex.mesh(),
            {{"T", hex.temperature, Attribute::Scalars}, {"U", hex.velocity, Attribute::Vectors}},
            {{"id", hex.id, Attribute::Scalars}}, {format});
        // An empty list is stricter than a count of errors: a warning fails the test too.
        EXPECT_TRUE(report.problems.empty()) << described(report);
    }
}

TEST(Check, EachFaultFoundWhereItIs) {
    struct Case {
        const char* what;
        // Puts one fault into a fresh mesh, so that no row sees the fault of another.
        std::function<void(Hexahedra&)> breakIt;
        gq::Format format;
        std::string rule;
        gq::Severity severity;
        std::string place;  // the start of the problem's description
    };
    const auto text = gq::Format::Text, appended = gq::Format::Appended;
    const auto error = gq::Severity::Error;
    // The mesh has 12 points, so 12 is the first id out of range. Entries 5 and 9 of the
    // connectivity lie in different cells, as each cell takes eight.
    const Case cases[] = {
        {"a point id past the points", [](Hexahedra& h) { h.connectivity[5] = 12; }, appended,
         "point-id", error, "piece 0, Cells, array \"connectivity\", index 5: "},
        {"a negative point id", [](Hexahedra& h) { h.connectivity[9] = -1; }, appended,
         "point-id", error, "piece 0, Cells, array \"connectivity\", index 9: "},
        {"offsets as starts",
         [](Hexahedra& h) {
             // Offsets are the ends of the cells, 8 and 16 for two cells of eight nodes; these are
             // the starts instead.
             h.offsets = {0, 8};
         },
         appended, "diagnosis", error, "piece 0, Cells, array \"offsets\": the first offset is 0"},
        {"an unknown cell type", [](Hexahedra& h) { h.types[1] = 99; }, text, "cell-type", error,
         "piece 0, Cells, array \"types\", index 1: "},
        {"a wedge of eight nodes", [](Hexahedra& h) { h.types[0] = 13; }, appended, "node-count",
         error, "piece 0, Cells, array \"types\", index 0: "},
        {"one value short", [](Hexahedra& h) { h.temperature.pop_back(); }, appended,
         "value-count", error, "piece 0, PointData, array \"T\""},
        // Read as written inside an array; the last value it must not be.
        {"nan as text", [](Hexahedra& h) { h.temperature[3] = std::nan(""); }, text,
         "not-finite", gq::Severity::Warning, "piece 0, PointData, array \"T\", index 3: "},
        {"-inf as text",
         [](Hexahedra& h) { h.temperature[7] = -std::numeric_limits<double>::infinity(); }, text,
         "not-finite", error, "piece 0, PointData, array \"T\", index 7: "},
    };
    for (const Case& c : cases) {
        Hexahedra hex;
        // The fault must go in before mesh() and the fields are made, so that they take the
        // changed sizes: after pop_back, T has 11 values for 12 points.
        c.breakIt(hex);
        const gq::Report report = gq::check(
            hex.mesh(),
            {{"T", hex.temperature, Attribute::Scalars}, {"U", hex.velocity, Attribute::Vectors}},
            {{"id", hex.id, Attribute::Scalars}}, {c.format});
        // Stops the test here when nothing was found, because front() of an empty vector is
        // undefined.
        ASSERT_FALSE(report.problems.empty()) << c.what;
        const gq::Problem& first = report.problems.front();
        EXPECT_EQ(first.rule, c.rule) << c.what << "\n" << described(report);
        EXPECT_EQ(first.severity, c.severity) << c.what;
        // rfind from position 0 matches only at the start, so the wording after the place is free
        // to change. Only the first problem is judged; a fault may cause others after it.
        EXPECT_EQ(gq::describe(first).rfind(c.place, 0), 0u) << c.what << "\n" << described(report);
    }
    // nan and inf are kept exactly by the appended form.
    Hexahedra hex;
    // No options are given, so this also holds the default format to one that takes nan without a
    // warning, unlike the text row above.
    hex.temperature[3] = std::nan("");
    EXPECT_TRUE(gq::check(hex.mesh(), {{"T", hex.temperature}}).problems.empty());
}

TEST(Check, NamesAndRolesAsTheFileWouldHoldThem) {
    const Hexahedra hex;
    struct Case {
        gq::Field first, second;
        std::string rule;
        gq::Severity severity;
    };
    // Both fields of a row have the same valid values, so only names and roles can be at fault.
    // The rows about names give no attribute, which keeps the role warning out of them.
    const Case cases[] = {
        {{"T", hex.temperature, Attribute::Scalars},
         {"p", hex.temperature, Attribute::Scalars},
         "several-arrays-in-role",
         gq::Severity::Warning},
        {{"T", hex.temperature}, {"T", hex.temperature}, "repeated-name", gq::Severity::Warning},
        {{"T", hex.temperature}, {"", hex.temperature}, "empty-name", gq::Severity::Error},
        {{"T", hex.temperature}, {"a&b", hex.temperature}, "name-bytes", gq::Severity::Error},
    };
    for (const Case& c : cases) {
        const gq::Report report = gq::check(hex.mesh(), {c.first, c.second});
        // Exactly one problem is expected, so a second rule that fires on the same pair fails the
        // test as well.
        ASSERT_EQ(report.problems.size(), 1u) << described(report);
        EXPECT_EQ(report.problems[0].rule, c.rule) << described(report);
        EXPECT_EQ(report.problems[0].severity, c.severity) << described(report);
    }
}

}  // namespace
