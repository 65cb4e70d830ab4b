// SPDX-License-Identifier: BSD-3-Clause
// The mesh rules over views of memory: a sound two-hexahedron piece passes,
// and each single fault gives its one problem, with its place and words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gridquill_rules.hpp"

namespace rules = gridquill::rules;

namespace {

// Two hexahedra side by side: 12 points, 16 ids; a scalar and a vector per
// point, an id per cell. Every buffer is a member, so mutations stay local.
struct Mesh {
    // The constructor fills this. With the members' initial values it makes a piece that yields no
    // problem, so a fault in a test comes from that test's own change.
    std::vector<double> xyz;
    // Eight ids per cell: the four corners at z = 0, then the four at z = 1 in the same order. The
    // cells share points 1, 4, 7 and 10. The tests rely on positions in this list: id 11, the
    // largest, sits at index 14, so adding 1 to every id puts the single id 12 at index 14.
    std::vector<std::int64_t> ids = {0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10};
    // Exclusive ends in the id list: cell 0 has ids 0 to 7 and cell 1 has ids 8 to 15, so a cell's
    // node count is its end less the end before it. The last end equals the length of the id list.
    std::vector<std::int64_t> ends = {8, 16};
    std::vector<std::uint8_t> kinds = {12, 12};
    // Written with parentheses on purpose: braces around 12 and 300.0 would give a vector of two
    // values instead of twelve copies. The same form is used for the field below.
    std::vector<double> t = std::vector<double>(12, 300.0);
    std::vector<float> u = std::vector<float>(36, 1.0f);
    std::vector<std::int32_t> cellId = {100, 101};

    Mesh() {
        // x runs fastest, then y, then z, so a point's id is x + 3y + 6z. Integer division does
        // the split: for i = 10, x is 10 % 3 = 1, y is 10 / 3 % 2 = 1 and z is 10 / 6 = 1, the
        // point (1, 1, 1).
        for (int i = 0; i < 12; ++i) {
            xyz.insert(xyz.end(), {double(i % 3), double(i / 3 % 2), double(i / 6)});
        }
    }

    // The views point into this mesh's vectors and keep the element count of this moment. The mesh
    // must outlive the piece. A value changed in place afterwards is seen through the piece, but a
    // vector that grows may move its buffer and leave the view behind, so tests that append values
    // do so before calling this.
    rules::Piece piece() const {
        rules::Piece p;
        p.numberOfPoints = 12;
        p.numberOfCells = 2;
        p.points = rules::Array{"points", rules::view(xyz.data(), xyz.size()), 3};
        p.connectivity = rules::Array{"connectivity", rules::view(ids.data(), ids.size())};
        p.offsets = rules::Array{"offsets", rules::view(ends.data(), ends.size())};
        p.types = rules::Array{"types", rules::view(kinds.data(), kinds.size())};
        // An array is given as name, values, components per tuple and role. The vector field has
        // 12 points x 3 components = 36 values. Its place at index 1 matters, as the tests change
        // the fields by index.
        p.pointData.arrays = {{"T", rules::view(t.data(), t.size()), 1, rules::Role::Scalars},
                              {"U", rules::view(u.data(), u.size()), 3, rules::Role::Vectors}};
        // The role lists are kept apart from the arrays' own roles, so they have to be joined
        // again after a change to a name or role. Otherwise they would go on listing the old name.
        p.pointData.roles = rules::joinRoles(p.pointData.arrays);
        p.cellData.arrays = {{"id", rules::view(cellId.data(), cellId.size()), 1,
                              rules::Role::Scalars}};
        p.cellData.roles = rules::joinRoles(p.cellData.arrays);
        return p;
    }
};

// Turns a report into plain lines, one per problem in the report's order, with the severity put in
// front. Comparing these lists checks wording, severity, order and number of problems at once.
std::vector<std::string> described(const rules::Report& report) {
    std::vector<std::string> lines;
    for (const rules::Problem& p : report.problems) {
        lines.push_back(std::string(p.severity == rules::Severity::Error ? "error: " : "warning: ") +
                        rules::describe(p));
    }
    return lines;
}

// Two pieces are passed so that the comparison between pieces runs too. The lines are printed when
// the expectation fails, since an unexpected problem is easier to trace by its words than by a
// count.
TEST(Rules, SoundMeshPasses) {
    Mesh mesh;
    const rules::Report report = rules::check({mesh.piece(), mesh.piece()});
    EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(described(report));
    EXPECT_TRUE(report.passes(true));
}

// The arrays have no values, as joining needs just names and roles. The expected lists do not
// follow the order of the arrays: Normals comes first though its array is last. Within a role the
// names keep array order and are joined by a comma, and an array of role None gets no list.
TEST(Rules, JoinRolesAsTheWriterJoinsThem) {
    std::vector<rules::Array> arrays = {{"T", {}, 1, rules::Role::Scalars},
                                        {"U", {}, 3, rules::Role::Vectors},
                                        {"p", {}, 1, rules::Role::Scalars},
                                        {"q", {}, 1, rules::Role::None},
                                        {"n", {}, 3, rules::Role::Normals}};
    const std::vector<rules::RoleList> lists = rules::joinRoles(arrays);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].role, rules::Role::Normals);
    EXPECT_EQ(lists[0].names, "n");
    EXPECT_EQ(lists[1].role, rules::Role::Scalars);
    EXPECT_EQ(lists[1].names, "T,p");
    EXPECT_EQ(lists[2].role, rules::Role::Vectors);
    EXPECT_EQ(lists[2].names, "U");
}

// Renames the vector field and its role with it.
void rename(rules::Piece& p, const std::string& name) {
    // Joining the roles again keeps the new name the one problem under test. With the old list,
    // Vectors would name an array that is no longer there, which is a warning of its own.
    p.pointData.arrays[1].name = name;
    p.pointData.roles = rules::joinRoles(p.pointData.arrays);
}

struct Case {
    const char* what;
    // Gets both objects because faults live in two places: values are changed in the mesh and seen
    // through the views, while counts, names, components, roles and replaced views are changed in
    // the piece.
    std::function<void(Mesh&, rules::Piece&)> mutate;
    // The full list of lines, in order. An empty list means that the change must give no problem
    // at all.
    std::vector<std::string> expected;
    // Turns on two options together, the one for names written as given and the one for
    // six-decimal text. Cases that leave it false stand for data read from a file, where the same
    // name or tiny text value gives no problem.
    bool writtenAsGiven = false;
};

TEST(Rules, EachFaultGivesItsProblem) {
    const double inf = std::numeric_limits<double>::infinity();
    // One change can break several rules. Ends of 0 and 8 give cell 0 no nodes and cell 1 eight,
    // so just cell 0 is reported under types, and the 8 ids past the last end add a warning. Ends
    // of 16 and 8 fall, and there the expected list has no line about node counts.
    const std::vector<Case> cases = {
        {"offsets given as starts",
         [](Mesh& m, rules::Piece&) { m.ends = {0, 8}; },
         {"error: piece 0, Cells, array \"offsets\": the first offset is 0: the offsets look like where "
          "each cell starts; VTK XML offsets are where each cell ends",
          "warning: piece 0, Cells, array \"offsets\", index 1: the last offset is 8; connectivity holds "
          "16 values; readers leave the values after it unused",
          "error: piece 0, Cells, array \"types\", index 0: a hexahedron (type 12) has 8 nodes, the offsets "
          "give it 0; 1 cell in all"}},
        {"falling offsets",
         [](Mesh& m, rules::Piece&) { m.ends = {16, 8}; },
         {"error: piece 0, Cells, array \"offsets\", index 1: offset 8 is below the one before it (16); "
          "offsets are where each cell ends; 1 offset out of order",
          "warning: piece 0, Cells, array \"offsets\", index 1: the last offset is 8; connectivity holds "
          "16 values; readers leave the values after it unused"}},
        {"id -1",
         [](Mesh& m, rules::Piece&) { m.ids[5] = -1; },
         {"error: piece 0, Cells, array \"connectivity\", index 5: point id -1 is outside 0..11 "
          "(NumberOfPoints 12); 1 id in all"}},
        {"1-based ids",
         [](Mesh& m, rules::Piece&) { for (auto& id : m.ids) ++id; },
         {"error: piece 0, Cells, array \"connectivity\": the point ids run from 1 to 12: they look "
          "numbered from 1; VTK's point ids start at 0",
          "error: piece 0, Cells, array \"connectivity\", index 14: point id 12 is outside 0..11 "
          "(NumberOfPoints 12); 1 id in all"}},
        {"id 1000000 in UInt32, byte-swapped view",
         [](Mesh&, rules::Piece& p) {
             // Static, because the check reads the values after this function has returned, when a
             // local vector would be gone. Being static it also keeps its content between calls,
             // so it is cleared before it is filled.
             static std::vector<std::uint32_t> swapped;
             swapped.clear();
             for (std::uint32_t i : {0u, 1u, 4u, 3u, 6u, 7u, 10u, 9u, 1u, 2u, 5u, 4u, 7u, 8u,
                                     11u, 1000000u}) {
                 // Reverses the four bytes: 1000000 is 0x000F4240 and is stored as 0x40420F00. The
                 // ids are those of the mesh except for the last one, so index 15 is the one
                 // fault.
                 swapped.push_back((i >> 24) | ((i >> 8) & 0xFF00) | ((i << 8) & 0xFF0000) |
                                   (i << 24));
             }
             p.connectivity->values = rules::view(swapped.data(), swapped.size());
             // Marks the view as being in the order that is not this machine's. The check has to
             // turn each id back before comparing it, and the expected message shows 1000000 and
             // not the stored number.
             p.connectivity->values.byteOrder =
                 rules::nativeByteOrder() == rules::ByteOrder::LittleEndian
                     ? rules::ByteOrder::BigEndian
                     : rules::ByteOrder::LittleEndian;
         },
         {"error: piece 0, Cells, array \"connectivity\", index 15: point id 1000000 is outside 0..11 "
          "(NumberOfPoints 12); 1 id in all"}},
        {"no points at all",
         [](Mesh&, rules::Piece& p) { p.numberOfPoints = 0; },
         {"error: piece 0, Points, array \"points\": holds 36 values; NumberOfPoints 0 x 3 components need 0",
          "error: piece 0, Cells, array \"connectivity\", index 0: point id 0 given, but NumberOfPoints is "
          "0; 16 ids in all",
          "error: piece 0, PointData, array \"T\": holds 12 values; NumberOfPoints 0 need 0",
          "error: piece 0, PointData, array \"U\": holds 36 values; NumberOfPoints 0 x 3 components need 0"}},
        {"11 values of T for 12 points",
         [](Mesh&, rules::Piece& p) { p.pointData.arrays[0].values.count = 11; },
         {"error: piece 0, PointData, array \"T\": holds 11 values; NumberOfPoints 12 need 12"}},
        {"13 points said, 12 given",
         [](Mesh&, rules::Piece& p) { p.numberOfPoints = 13; },
         {"error: piece 0, Points, array \"points\": holds 36 values; NumberOfPoints 13 x 3 components "
          "need 39",
          "error: piece 0, PointData, array \"T\": holds 12 values; NumberOfPoints 13 need 13",
          "error: piece 0, PointData, array \"U\": holds 36 values; NumberOfPoints 13 x 3 components need "
          "39"}},
        {"counts never set",
         [](Mesh&, rules::Piece& p) { p.numberOfPoints = 0; p.numberOfCells = 0;
             // Point and cell data go together with their role lists, so the expected problems
             // concern just the points and cells. The 16 ids are then reported as having no points
             // to refer to, and the two offsets and two types as more than 0 cells need.
             p.pointData = {}; p.cellData = {}; },
         {"error: piece 0, Points, array \"points\": holds 36 values; NumberOfPoints 0 x 3 components need 0",
          "error: piece 0, Cells, array \"connectivity\", index 0: point id 0 given, but NumberOfPoints is "
          "0; 16 ids in all",
          "error: piece 0, Cells, array \"offsets\": holds 2 values; NumberOfCells 0 need 0",
          "error: piece 0, Cells, array \"types\": holds 2 values; NumberOfCells 0 need 0"}},
        {"unknown cell type",
         [](Mesh& m, rules::Piece&) { m.kinds[1] = 99; },
         {"error: piece 0, Cells, array \"types\", index 1: cell type 99 is no VTK cell type; 1 cell in all"}},
        {"tetrahedron with 8 nodes",
         [](Mesh& m, rules::Piece&) { m.kinds[0] = 10; },
         {"error: piece 0, Cells, array \"types\", index 0: a tetrahedron (type 10) has 4 nodes, the "
          "offsets give it 8; 1 cell in all"}},
        {"missing types",
         [](Mesh&, rules::Piece& p) { p.types.reset(); },
         {"error: piece 0, Cells, array \"types\": no types array; NumberOfCells is not 0"}},
        {"float offsets",
         [](Mesh&, rules::Piece& p) {
             // The same ends as the mesh's, as doubles. The type of the array is the one thing
             // wrong, which is a warning because readers convert the values. Static, so that the
             // view stays valid after the function returns.
             static const std::vector<double> ends = {8, 16};
             p.offsets->values = rules::view(ends.data(), ends.size());
         },
         {"warning: piece 0, Cells, array \"offsets\": offsets are Float64; readers convert them, "
          "but cell arrays are of an integer type"}},
        {"float connectivity with an id that is no whole number",
         [](Mesh& m, rules::Piece& p) {
             static std::vector<double> ids;
             // Copies the mesh's ids as doubles, so 15 of the 16 are still whole and in range. The
             // type gives a warning, and the value 2.5 at index 6 gives an error of its own
             // although it lies between 0 and 11.
             ids.assign(m.ids.begin(), m.ids.end());
             ids[6] = 2.5;
             p.connectivity->values = rules::view(ids.data(), ids.size());
         },
         {"warning: piece 0, Cells, array \"connectivity\": connectivity are Float64; readers "
          "convert them, but cell arrays are of an integer type",
          "error: piece 0, Cells, array \"connectivity\", index 6: point id 2.500000 is outside "
          "0..11 (NumberOfPoints 12); 1 id in all"}},
        {"2 components of points",
         [](Mesh&, rules::Piece& p) { p.points->components = 2; },
         {"error: piece 0, Points, array \"points\": NumberOfComponents is 2; points need 3",
          "error: piece 0, Points, array \"points\": holds 36 values; NumberOfPoints 12 x 2 components "
          "need 24"}},
        {"integer points",
         [](Mesh&, rules::Piece& p) {
             // 36 values for 12 points x 3 components, so the count agrees and the type is the one
             // fault.
             static const std::vector<std::int32_t> xyz(36, 0);
             p.points->values = rules::view(xyz.data(), xyz.size());
         },
         {"warning: piece 0, Points, array \"points\": points are Int32; readers expect Float32 or "
          "Float64"}},
        {"-1 components",
         [](Mesh&, rules::Piece& p) { p.pointData.arrays[0].components = -1; },
         {"error: piece 0, PointData, array \"T\": NumberOfComponents is -1; VTK aborts the reading "
          "process on a negative count"}},
        {"0 components",
         [](Mesh&, rules::Piece& p) { p.pointData.arrays[0].components = 0; },
         {"warning: piece 0, PointData, array \"T\": NumberOfComponents is 0; readers take it as 1"}},
        {"inf in a text array",
         [inf](Mesh& m, rules::Piece& p) {
             // Two values that are not finite, one inside the array and one at its end, must give
             // a single problem: the index and text of the first, with the number of both. The
             // case after this one puts the same -inf in an array that is not text and expects
             // nothing.
             m.t[3] = -inf;
             m.t[11] = std::nan("");
             p.pointData.arrays[0].text = true;
         },
         {"error: piece 0, PointData, array \"T\", index 3: text value -inf (2 values not finite); VTK "
          "reads a text -inf as inf and rejects a text array that ends in nan or inf"}},
        {"inf in an appended array is kept",
         [inf](Mesh& m, rules::Piece&) { m.t[3] = -inf; },
         {}},
        {"empty name",
         [](Mesh&, rules::Piece& p) { p.cellData.arrays[0].name = ""; p.cellData.roles = {}; },
         {"error: piece 0, CellData, array \"\": array 1 of CellData has an empty name; VTK's "
          "reader then fails and gives an empty grid"}},
        {"repeated name",
         [](Mesh&, rules::Piece& p) {
             // A second array called T, made consistent in everything else. Its view is cut to 12
             // values at 1 component, a prefix of the 36 floats, so that the count rule has
             // nothing to say. The role list is set by hand to name T once, since joining the
             // roles would list the name under Vectors as well.
             p.pointData.arrays[1].name = "T";
             p.pointData.arrays[1].values.count = 12;
             p.pointData.arrays[1].components = 1;
             p.pointData.roles = {{rules::Role::Scalars, "T"}};
         },
         {"warning: piece 0, PointData, array \"T\": a second array of this name (arrays 1 and 2); "
          "readers find only the first"}},
        {"two arrays under one role",
         [](Mesh&, rules::Piece& p) {
             // Joining now gives the one list "T,U" for Scalars. The problem belongs to the list
             // and not to one array, so the expected line names the section and no array.
             p.pointData.arrays[1].role = rules::Role::Scalars;
             p.pointData.roles = rules::joinRoles(p.pointData.arrays);
         },
         {"warning: piece 0, PointData: Scalars=\"T,U\" lists 2 arrays; VTK looks for one array "
          "of that whole name and makes none the active Scalars"}},
        {"a role naming no array",
         [](Mesh&, rules::Piece& p) { p.cellData.roles = {{rules::Role::Scalars, "ID"}}; },
         {"warning: piece 0, CellData: Scalars=\"ID\" names no array of CellData; no array is "
          "the active Scalars"}},
        {"a comma in the name of an array with a role is found whole",
         [](Mesh&, rules::Piece& p) {
             // The joined list is the text "a,b", just what two arrays a and b would give. As an
             // array of that whole name exists, the problem is a warning about the comma and not
             // one about a list of two arrays.
             p.cellData.arrays[0].name = "a,b";
             p.cellData.roles = rules::joinRoles(p.cellData.arrays);
         },
         {"warning: piece 0, CellData, array \"a,b\": the name holds \",\", which Scalars=\"...\" "
          "also puts between the names of a role's arrays; VTK 9.1 looks Scalars=\"a,b\" up as one "
          "whole name and makes this array the active Scalars; give no other array this role"}},
        {"a comma in the name of an array without a role",
         [](Mesh&, rules::Piece& p) {
             // With role None the name goes into no role list, so its comma cannot be taken for a
             // separator and nothing is reported.
             p.cellData.arrays[0].name = "a,b";
             p.cellData.arrays[0].role = rules::Role::None;
             p.cellData.roles = rules::joinRoles(p.cellData.arrays);
         },
         {}},
        {"an ampersand in a name written as given",
         [](Mesh&, rules::Piece& p) { rename(p, "a&b"); },
         {"error: piece 0, PointData, array \"a&b\": the name holds \"&\", which no XML reader takes "
          "unescaped"},
         true},
        {"an ampersand in a name read from a file",
         [](Mesh&, rules::Piece& p) { rename(p, "a&b"); },
         {}},
        {"a tab in a name written as given",
         [](Mesh&, rules::Piece& p) { rename(p, "a\tb"); },
         {"error: piece 0, PointData, array \"a\tb\": the name holds control byte 9, which XML "
          "readers read as a space: VTK 9.1 names the array otherwise"},
         true},
        {"a line feed in a name written as given",
         [](Mesh&, rules::Piece& p) { rename(p, "a\nb"); },
         {"error: piece 0, PointData, array \"a\nb\": the name holds control byte 10, which XML "
          "readers read as a space: VTK 9.1 names the array otherwise"},
         true},
        {"a carriage return in a name written as given",
         [](Mesh&, rules::Piece& p) { rename(p, "a\rb"); },
         {"error: piece 0, PointData, array \"a\rb\": the name holds control byte 13, which XML "
          "readers read as a space: VTK 9.1 names the array otherwise"},
         true},
        {"byte 1 in a name written as given",
         [](Mesh&, rules::Piece& p) { rename(p, "a\x01" "b"); },
         {"error: piece 0, PointData, array \"a\x01" "b\": the name holds control byte 1, which no "
          "XML reader takes"},
         true},
        {"byte 31 in a name written as given",
         [](Mesh&, rules::Piece& p) { rename(p, "a\x1f" "b"); },
         {"error: piece 0, PointData, array \"a\x1f" "b\": the name holds control byte 31, which no "
          "XML reader takes"},
         true},
        {"byte 127 in a name written as given, which VTK reads back as it is",
         [](Mesh&, rules::Piece& p) { rename(p, "a\x7f" "b"); },
         {},
         true},
        {"not UTF-8",
         [](Mesh&, rules::Piece& p) { rename(p, "a\xFF" "b"); },
         {"error: piece 0, PointData, array \"a\xFF" "b\": the name is not UTF-8, which XML readers "
          "require"},
         true},
        {"UTF-8 and one kind of quote",
         [](Mesh&, rules::Piece& p) { rename(p, "temp\xC3\xA9rature'"); },
         {},
         true},
        {"> in a text array's name",
         [](Mesh&, rules::Piece& p) {
             // Both changes are needed for this problem: the rule concerns a name with this
             // character on an array whose values are text.
             rename(p, "a>b");
             p.pointData.arrays[1].text = true;
         },
         {"error: piece 0, PointData, array \"a>b\": the name of a text array holds \">\"; VTK then looks "
          "for the values after it and fails (written as &gt; it reads)"},
         true},
        // A cell array of several components: VTK 9.1 builds no cells.
        {"connectivity of 4 components",
         [](Mesh&, rules::Piece& p) { p.connectivity->components = 4; },
         {"error: piece 0, Cells, array \"connectivity\": NumberOfComponents is 4; connectivity "
          "need 1: VTK 9.1 reads no cells from it"}},
        {"offsets of 7 components",
         [](Mesh&, rules::Piece& p) { p.offsets->components = 7; },
         {"error: piece 0, Cells, array \"offsets\": NumberOfComponents is 7; offsets need 1: "
          "VTK 9.1 reads no cells from it"}},
        {"types of 3 components",
         [](Mesh&, rules::Piece& p) { p.types->components = 3; },
         {"error: piece 0, Cells, array \"types\": NumberOfComponents is 3; types need 1: VTK "
          "9.1 reads no cells from it"}},
        // Six decimals of text: what they lose is reported where it is all
        // an array holds.
        {"text points scaled by 1e-7",
         [](Mesh& m, rules::Piece& p) {
             // The largest coordinate is x = 2, so the message must say 2e-07. With six decimals
             // such a value is written as zero. For points this is an error, as the cells
             // collapse, while the field in the next case gets a warning.
             for (double& x : m.xyz) x *= 1e-7;
             p.points->text = true;
         },
         {"error: piece 0, Points, array \"points\": the largest coordinate is 2e-07 in "
          "magnitude; text keeps six decimals, so the coordinates read back as 0 or with at most "
          "three significant digits and the cells collapse: write the array appended (raw bytes "
          "keep every bit) or scale it"},
         true},
        {"a text field of values below 1e-3, Float32",
         [](Mesh& m, rules::Piece& p) {
             // One value just under 1e-3 among much smaller negative ones. It is the largest in
             // magnitude, so it is the number in the message: 0.000999 is what six decimals can
             // still show of it, three digits.
             for (float& x : m.u) x = -1.234e-9f;
             m.u[4] = 9.99e-4f;
             p.pointData.arrays[1].text = true;
         },
         {"warning: piece 0, PointData, array \"U\": the largest value is 0.000999 in magnitude; "
          "text keeps six decimals, so the values read back as 0 or with at most three "
          "significant digits: write the array appended (raw bytes keep every bit) or scale it"},
         true},
        {"text values of 1e-3 and above, of zeros, or tiny beside large ones lose nothing",
         [](Mesh& m, rules::Piece& p) {
             // Three ways to stay silent in one case. The largest coordinate becomes 2e-3, above
             // the limit. An array of zeros has nothing to lose. The tiny values of the last field
             // stand beside a -1, whose magnitude counts, so the sign must be dropped before the
             // comparison.
             for (double& x : m.xyz) x *= 1e-3;
             p.points->text = true;
             for (double& x : m.t) x = 0;
             p.pointData.arrays[0].text = true;
             for (float& x : m.u) x = 1e-9f;
             m.u[35] = -1;
             p.pointData.arrays[1].text = true;
         },
         {},
         true},
        {"text values of exactly 1e-3 at the largest, Float64 and Float32, are not reported",
         [](Mesh& m, rules::Piece& p) {
             // The limit itself is not reported, so the comparison with 1e-3 must be strict. The
             // Float64 values are negative to test the magnitude at the limit, and the Float32
             // values test it after rounding to float.
             for (double& x : m.t) x = -1e-3;
             p.pointData.arrays[0].text = true;
             for (float& x : m.u) x = 1e-3f;
             p.pointData.arrays[1].text = true;
         },
         {},
         true},
        {"tiny values appended, or as text read from a file, lose nothing",
         [](Mesh& m, rules::Piece& p) {
             // The coordinates are tiny but not marked as text. The field is marked as text, but
             // this case leaves the six-decimal option off, so neither is reported.
             for (double& x : m.xyz) x *= 1e-9;
             for (double& x : m.t) x = 1e-9;
             p.pointData.arrays[0].text = true;
         },
         {}},
    };
    // Each case gets a mesh of its own, so a change cannot leak into the next one. The case's name
    // goes into the trace, as a failure would otherwise show just the two lists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        // Built before the change, so that the change can reach both the mesh and the piece. This
        // works because the mesh changes in the table replace values without changing how many
        // there are.
        rules::Piece piece = mesh.piece();
        c.mutate(mesh, piece);
        rules::Options options;
        options.namesWrittenAsGiven = c.writtenAsGiven;
        options.sixDecimalText = c.writtenAsGiven;
        EXPECT_EQ(described(rules::check({piece}, options)), c.expected);
    }
}

TEST(Rules, ArrayTypesAcrossPieces) {
    Mesh mesh;
    // The same values in another type, so that the counts and ranges still hold and the type is
    // the one difference. The copies live to the end of the test because the second piece views
    // them.
    const std::vector<float> xyz32(mesh.xyz.begin(), mesh.xyz.end());
    const std::vector<float> t32(mesh.t.begin(), mesh.t.end());
    rules::Piece second = mesh.piece();
    second.points->values = rules::view(xyz32.data(), xyz32.size());
    second.pointData.arrays[0].values = rules::view(t32.data(), t32.size());
    // Piece 0 sets the types and piece 1 is measured against it, so both lines carry piece 1. The
    // second field has the same type in both pieces and gives no line.
    EXPECT_EQ(described(rules::check({mesh.piece(), second})),
              (std::vector<std::string>{
                  "error: piece 1, Points, array \"points\": Float32 here, Float64 in piece 0; VTK 9.1 "
                  "fails on a piece whose array type differs from the first piece's",
                  "error: piece 1, PointData, array \"T\": Float32 here, Float64 in piece 0; VTK 9.1 fails "
                  "on a piece whose array type differs from the first piece's"}));
}

TEST(Rules, EveryFaultyValueCountedAcrossRuns) {
    // More values than one run of the scan, faults in the first and last.
    const std::uint64_t n = (std::uint64_t{1} << 22) * 2 + 5;
    // Id 0 is valid everywhere, so the two values set below are the only faults. With 3 points the
    // valid ids are 0 to 2, which makes both 3 and -2 wrong. The message must give the index of
    // the first and count both.
    std::vector<std::int32_t> ids(n, 0);
    ids[7] = 3;
    ids[n - 1] = -2;
    std::vector<double> xyz(9, 0.0);
    rules::Piece p;
    p.numberOfPoints = 3;
    p.numberOfCells = 1;
    p.points = rules::Array{"points", rules::view(xyz.data(), xyz.size()), 3};
    p.connectivity = rules::Array{"connectivity", rules::view(ids.data(), ids.size())};
    // One cell takes all the ids. Type 2, a poly-vertex in VTK, has no fixed node count, so a
    // single cell of more than eight million nodes breaks no rule and no second problem appears.
    const std::vector<std::uint64_t> ends = {n};
    const std::vector<std::uint8_t> kinds = {2};
    p.offsets = rules::Array{"offsets", rules::view(ends.data(), ends.size())};
    p.types = rules::Array{"types", rules::view(kinds.data(), kinds.size())};
    std::uint64_t reported = 0;
    rules::Options options;
    // Each call overwrites the number, so what is left at the end is the last one reported.
    options.progress = [&](std::uint64_t bytes) { reported = bytes; };
    EXPECT_EQ(described(rules::check({p}, options)),
              (std::vector<std::string>{"error: piece 0, Cells, array \"connectivity\", index 7: point id 3 "
                                        "is outside 0..2 (NumberOfPoints 3); 2 ids in all"}));
    // At least the bytes of the id list, 8388613 x 4 = 33554452, must have been reported. It is a
    // lower bound because the points, offsets and types are arrays of the piece as well.
    EXPECT_GE(reported, n * sizeof(std::int32_t));
}

// The coordinates told apart by their exponent bits: the largest, smallest
// and denormal values pass; each infinity and NaN is found, as Float32 and
// Float64, in the file's own and the swapped byte order, and wherever it
// sits in a run (first, inside, last of an odd count).
template <class T>
std::vector<std::string> pointProblems(T bad, std::size_t at, bool swapped) {
    // 999 values, an odd count, so that a scan working on pairs or larger groups has a remainder
    // at the end. Index 998 is the last value.
    const std::size_t n = 3 * 333;
    std::vector<T> xyz(n, T(1.5));
    xyz[at] = bad;
    if (swapped) {
        // Runs after the tested value is put in, so that value is reversed along with the rest.
        // Going through unsigned char is the permitted way to reach the bytes of a floating-point
        // value. Half the size is enough, as each step exchanges a byte with its mirror: 4 steps
        // for a double, 2 for a float.
        for (T& v : xyz) {
            auto* b = reinterpret_cast<unsigned char*>(&v);
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
        }
    }
    rules::Piece p;
    p.numberOfPoints = n / 3;
    p.points = rules::Array{"points", rules::view(xyz.data(), xyz.size()), 3};
    if (swapped) {
        // The bytes and this mark must change together. With one and not the other, the check
        // would read other numbers than the ones under test.
        p.points->values.byteOrder = rules::nativeByteOrder() == rules::ByteOrder::LittleEndian
                                         ? rules::ByteOrder::BigEndian
                                         : rules::ByteOrder::LittleEndian;
    }
    std::vector<std::string> found;
    for (const rules::Problem& problem : rules::check({p}).problems) {
        // The piece has points but no cells or data. Keeping one rule's problems leaves out
        // whatever else the check may say about such a piece.
        if (problem.rule == rules::Rule::NotFinite) found.push_back(rules::describe(problem));
    }
    return found;
}

template <class T>
void pointsByExponent(const char* type) {
    using L = std::numeric_limits<T>;
    for (const bool swapped : {false, true}) {
        // The first value, one inside and the last of the 999.
        for (const std::size_t at : {std::size_t{0}, std::size_t{500}, std::size_t{998}}) {
            SCOPED_TRACE(std::string(type) + (swapped ? " swapped" : " native") + " at " +
                         std::to_string(at));
            // The finite values nearest to being mistaken for the others: the largest ones have
            // the highest exponent a finite number can have, the denormal and the negative zero
            // have an exponent field of zero. None may be reported.
            for (const T good : {L::max(), L::lowest(), L::min(), L::denorm_min(), T(-0.0)}) {
                EXPECT_EQ(pointProblems(good, at, swapped), std::vector<std::string>{}) << good;
            }
            // The index in the message is that of the point and not of the value, three values to
            // a point: value 500 belongs to point 166 and value 998 to point 332.
            const std::string where =
                "piece 0, Points, array \"points\", index " + std::to_string(at / 3) + ": coordinate ";
            const std::string tail =
                " (1 value not finite); ParaView 5.11 then shows nothing or wrong cells";
            EXPECT_EQ(pointProblems(L::infinity(), at, swapped),
                      std::vector<std::string>{where + "inf" + tail});
            EXPECT_EQ(pointProblems(-L::infinity(), at, swapped),
                      std::vector<std::string>{where + "-inf" + tail});
            EXPECT_EQ(pointProblems(L::quiet_NaN(), at, swapped),
                      std::vector<std::string>{where + "nan" + tail});
            // A NaN keeps its sign bit, and the message is expected to show it as "-nan". The
            // swapped runs thus also test that the sign byte ends up in its place.
            EXPECT_EQ(pointProblems(-L::quiet_NaN(), at, swapped),
                      std::vector<std::string>{where + "-nan" + tail});
        }
    }
}

TEST(Rules, NonFiniteCoordinatesByTheirBits) {
    pointsByExponent<float>("Float32");
    pointsByExponent<double>("Float64");
}

// Cell types and node counts read from types and offsets of any pair of
// value types and byte orders: the fault is found at its own index wherever
// it sits (first, on either side of a boundary of the values read at once,
// last), with the node count taken from the offset before it.
template <class T>
void swapBytes(std::vector<T>& values) {
    // Reverses the bytes of each value in place. For a one-byte type the inner loop does not run,
    // so UInt8 types stay as they are even in a swapped run, which is right as they have no byte
    // order.
    for (T& v : values) {
        auto* b = reinterpret_cast<unsigned char*>(&v);
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    }
}

template <class K, class O>
std::vector<std::string> triangleProblems(std::size_t at, bool unknown, bool swapped) {
    const std::size_t n = 1500;
    std::vector<K> kinds(n, K(5));
    std::vector<O> ends;
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Widens one cell from 3 nodes to 4 unless the fault is to be an unknown type. Later ends
        // all move by one but keep their distance of 3, so exactly one cell is wrong. The last end
        // is 4501 or 4500, small enough for the 16-bit offsets tested below.
        end += !unknown && i == at ? 4 : 3;
        ends.push_back(static_cast<O>(end));
    }
    if (unknown) kinds[at] = K(99);
    // As long as the last end says, so that no warning about unused ids joins the problem under
    // test. Every id is 0, the one point of the piece. The length has to be taken while the end is
    // still a plain number, not from the swapped array.
    std::vector<std::int32_t> ids(end, 0);
    std::vector<double> xyz(3, 0.0);
    const rules::ByteOrder other = rules::nativeByteOrder() == rules::ByteOrder::LittleEndian
                                       ? rules::ByteOrder::BigEndian
                                       : rules::ByteOrder::LittleEndian;
    if (swapped) {
        swapBytes(kinds);
        swapBytes(ends);
    }
    rules::Piece p;
    p.numberOfPoints = 1;
    p.numberOfCells = n;
    p.points = rules::Array{"points", rules::view(xyz.data(), xyz.size()), 3};
    p.connectivity = rules::Array{"connectivity", rules::view(ids.data(), ids.size())};
    p.offsets = rules::Array{"offsets", rules::view(ends.data(), ends.size())};
    p.types = rules::Array{"types", rules::view(kinds.data(), kinds.size())};
    // The types and offsets are swapped, while the ids and points stay in the machine's own order.
    if (swapped) p.offsets->values.byteOrder = p.types->values.byteOrder = other;
    return described(rules::check({p}));
}

template <class K, class O>
void trianglesOf(const char* what) {
    for (const bool swapped : {false, true}) {
        // The first and last cell, and both neighbours of 512 and of 1024. At 512 and 1024 the
        // node count needs the offset on the far side of the boundary.
        for (const std::size_t at : {0u, 511u, 512u, 1023u, 1024u, 1499u}) {
            SCOPED_TRACE(std::string(what) + (swapped ? " swapped" : " native") + " at " +
                         std::to_string(at));
            const std::string where =
                "error: piece 0, Cells, array \"types\", index " + std::to_string(at) + ": ";
            const std::vector<std::string> nodes = {
                where + "a triangle (type 5) has 3 nodes, the offsets give it 4; 1 cell in all"};
            // The extra parentheses are for the preprocessor: without them the comma between the
            // two template arguments would split the macro's arguments.
            EXPECT_EQ((triangleProblems<K, O>(at, false, swapped)), nodes);
            EXPECT_EQ((triangleProblems<K, O>(at, true, swapped)),
                      std::vector<std::string>{where + "cell type 99 is no VTK cell type; 1 cell in all"});
        }
    }
}

TEST(Rules, CellNodeCountsOverEveryPairOfTypes) {
    // The pairs cover one-byte, four-byte and eight-byte types, and signed and unsigned offsets of
    // two, four and eight bytes. In the first and last pair the widths of types and offsets differ
    // by a factor of eight and two, so an index in one array is not a byte position in the other.
    trianglesOf<std::uint8_t, std::int64_t>("UInt8 types, Int64 offsets");
    trianglesOf<std::uint8_t, std::uint16_t>("UInt8 types, UInt16 offsets");
    trianglesOf<std::int32_t, std::uint32_t>("Int32 types, UInt32 offsets");
    trianglesOf<std::int64_t, std::int32_t>("Int64 types, Int32 offsets");
}

}  // namespace

namespace {

// Tasks run last to first, or spread over four threads: a split pass must
// find what one pass over the values finds.
void backwards(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count) {
    // The test comes before the decrement, so the body sees count - 1 down to 0, and a count of 0
    // runs nothing although the index is unsigned.
    for (std::uint64_t i = count; i-- > 0;) task(context, i);
}
void onFourThreads(void (*task)(void*, std::uint64_t), void* context, std::uint64_t count) {
    std::vector<std::thread> threads;
    // Thread t takes tasks t, t + 4, t + 8 and so on: with 10 tasks, thread 1 runs 1, 5 and 9.
    // Each task runs once, and with fewer than four tasks some threads do nothing.
    for (std::uint64_t t = 0; t < 4; ++t) {
        // Captures by value, because t changes as the loop goes on and a thread may start later
        // than that.
        threads.emplace_back([=] {
            for (std::uint64_t i = t; i < count; i += 4) task(context, i);
        });
    }
    // The tasks work on the caller's context, so this must not return until the last of them has
    // finished.
    for (std::thread& t : threads) t.join();
}

// 600,000 vertex cells over as many points: every large pass is split.
struct Vertices {
    static constexpr std::uint64_t n = 600000;
    std::vector<double> xyz = std::vector<double>(3 * n, 0.5);
    std::vector<std::int64_t> ids, ends;
    std::vector<std::uint8_t> kinds = std::vector<std::uint8_t>(n, 1);
    // Copied into the points by piece(), unlike the values, which are viewed. It must therefore be
    // set before the piece is made.
    bool text = false;
    Vertices() {
        for (std::uint64_t i = 0; i < n; ++i) {
            // Cell i is the single point i, so its end is i + 1 and its node count 1, which is
            // what a vertex (type 1) needs.
            ids.push_back(static_cast<std::int64_t>(i));
            ends.push_back(static_cast<std::int64_t>(i + 1));
        }
    }
    rules::Piece piece() const {
        rules::Piece p;
        p.numberOfPoints = p.numberOfCells = n;
        p.points = rules::Array{"points", rules::view(xyz.data(), xyz.size()), 3};
        p.points->text = text;
        p.connectivity = rules::Array{"connectivity", rules::view(ids.data(), ids.size())};
        p.offsets = rules::Array{"offsets", rules::view(ends.data(), ends.size())};
        p.types = rules::Array{"types", rules::view(kinds.data(), kinds.size())};
        return p;
    }
};

}  // namespace

TEST(Rules, LargeArraysSplitIntoTasksGiveTheProblemsOfOnePass) {
    struct Case {
        const char* what;
        std::function<void(Vertices&)> mutate;
        // How many problems the undivided check must find. Their words are not fixed here: they
        // are compared between the undivided and the divided runs. Two wrong ids still make one
        // problem, as it carries a count.
        std::size_t problems;
    };
    // 64 slices of 600000 cells, rounded up: 600063 / 64 = 9375. The falling offset is put at
    // index 5 x 9375 = 46875, where it becomes 46874 against the 46875 before it, so seeing the
    // fall takes the last value of the slice before.
    const std::uint64_t slice = (Vertices::n + 63) / 64;
    const Case cases[] = {
        {"sound", [](Vertices&) {}, 0},
        {"ids outside in two slices, the later one first in memory order",
         [](Vertices& v) { v.ids[Vertices::n - 1] = Vertices::n; v.ids[300000] = -1; }, 1},
        {"offsets falling across a slice boundary",
         [&](Vertices& v) { v.ends[5 * slice] = v.ends[5 * slice - 1] - 1; }, 1},
        {"an unknown cell type", [](Vertices& v) { v.kinds[100] = 99; }, 1},
        {"a line of one node", [](Vertices& v) { v.kinds[550000] = 3; }, 1},
        {"a polyhedron", [](Vertices& v) { v.kinds[12345] = 42; }, 1},
        {"a NaN coordinate in the last slice",
         [](Vertices& v) { v.xyz[3 * (Vertices::n - 1) + 1] = std::nan(""); }, 1},
        // The message gives the largest magnitude: every slice's must join.
        {"text points below six decimals, the largest in the last slice",
         [](Vertices& v) {
             // All values lie below 1e-3 in magnitude. The largest, the y of the last point, is
             // negative and 25 times the others, so a result taken from the first slices would
             // name 1e-05 and differ in words.
             v.text = true;
             for (double& x : v.xyz) x = 1e-5;
             v.xyz[3 * Vertices::n - 2] = -2.5e-4;
         }, 1},
        {"text points of zeros and one tiny value beside a large one",
         [](Vertices& v) {
             // The value 2 is in the last slice and the tiny one in the first. Judged alone, the
             // first slice would be reported. Joined with the last it is not, so the verdict has
             // to wait for all slices.
             v.text = true;
             for (double& x : v.xyz) x = 0;
             v.xyz[7] = 1e-9;
             v.xyz[3 * Vertices::n - 1] = 2;
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vertices v;
        c.mutate(v);
        rules::Options one;
        // On for each case, as it matters just where the points are marked as text. The divided
        // runs start from a copy of these options, so the runner and the progress callback are the
        // only differences.
        one.sixDecimalText = true;
        // No runner is set here, which makes this the undivided result that both runners must
        // reproduce line by line.
        const std::vector<std::string> whole = described(rules::check({v.piece()}, one));
        EXPECT_EQ(whole.size(), c.problems) << ::testing::PrintToString(whole);
        for (auto* runner : {&backwards, &onFourThreads}) {
            rules::Options split = one;
            split.runTasks = runner;
            std::uint64_t seen = 0;
            split.progress = [&](std::uint64_t bytes) { seen = bytes; };
            EXPECT_EQ(described(rules::check({v.piece()}, split)), whole);
            // Progress must be reported with a runner as well. Only a number above zero is asked
            // for.
            EXPECT_GT(seen, 0u);
        }
    }
}

// Polyhedra are found in the pass that reads the types for their node
// counts: of every integer type and byte order, with and without sound
// offsets (the node counts read or not), in one run or in slices.
TEST(Rules, PolyhedraFoundInTheCellTypePassOfEveryLayout) {
    struct Layout {
        const char* what;
        // Writes the types into the given bytes and returns a view of them, so the byte vector
        // must live as long as the view is used. This lets one table hold layouts of different
        // value types.
        std::function<rules::Values(const std::vector<std::uint8_t>&, std::vector<unsigned char>&)>
            types;
    };
    // The types as `T` in `order`, built from the UInt8 ones.
    auto as = [](auto tag, rules::ByteOrder order) {
        return [order](const std::vector<std::uint8_t>& kinds, std::vector<unsigned char>& bytes) {
            using T = decltype(tag);
            bytes.assign(kinds.size() * sizeof(T), 0);
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                const T v = static_cast<T>(kinds[i]);
                unsigned char* at = bytes.data() + i * sizeof(T);
                // The vector holds bytes, not values of T, so the value is copied in byte by byte
                // instead of through a pointer to T. When the wanted order is not the machine's,
                // those bytes are then reversed in place.
                std::memcpy(at, &v, sizeof v);
                if (order != rules::nativeByteOrder()) std::reverse(at, at + sizeof(T));
            }
            return rules::Values{rules::detail::TypeOf<T>::value, bytes.data(),
                                 kinds.size(), order};
        };
    };
    const rules::ByteOrder other = rules::nativeByteOrder() == rules::ByteOrder::LittleEndian
                                       ? rules::ByteOrder::BigEndian
                                       : rules::ByteOrder::LittleEndian;
    const std::vector<Layout> layouts = {
        {"UInt8", as(std::uint8_t{}, rules::nativeByteOrder())},
        {"Int32", as(std::int32_t{}, rules::nativeByteOrder())},
        {"Int64 swapped", as(std::int64_t{}, other)},
    };
    // Two polyhedra are placed, at 550001 and at the very last cell. They make one problem with
    // the index of the first, also when slices are worked on by different threads.
    const std::string polyhedron =
        "error: piece 0, Cells, array \"types\", index 550001: a polyhedron (type 42) without "
        "faces and faceoffsets arrays; 2 cells in all; ParaView 5.11 crashes on it (Shrink), "
        "VTK 9.1 reads it without faces";
    for (const Layout& layout : layouts) {
        for (const bool falling : {false, true}) {
            SCOPED_TRACE(std::string(layout.what) + (falling ? ", offsets falling" : ""));
            Vertices v;
            v.kinds[550001] = 42;
            v.kinds[599999] = 42;
            // The offset before this one is 10, so the end falls once and gives one more problem.
            // The polyhedra must be found all the same, though node counts cannot be taken from
            // such offsets.
            if (falling) v.ends[10] = 0;
            std::vector<unsigned char> bytes;
            rules::Piece piece = v.piece();
            piece.types->values = layout.types(v.kinds, bytes);
            // A null runner means one pass. The cast gives both entries the same type, which the
            // list needs to have one element type.
            for (auto* runner : {static_cast<decltype(&backwards)>(nullptr), &onFourThreads}) {
                rules::Options options;
                options.runTasks = runner;
                const std::vector<std::string> found = described(rules::check({piece}, options));
                // Stops the test on a wrong number, so that the last line is not read from an
                // empty list. With falling offsets that fault comes first and the polyhedron stays
                // last.
                ASSERT_EQ(found.size(), falling ? 2u : 1u) << ::testing::PrintToString(found);
                EXPECT_EQ(found.back(), polyhedron);
            }
        }
    }
}

// Cells known to have passed are not read again: faults in their values
// go unseen, while their counts and the points are still checked.
TEST(Rules, KnownCellValuesAreNotReadAgain) {
    struct Case {
        const char* what;
        std::function<void(Mesh&)> mutate;
        std::vector<std::string> known;  // with cellValuesKnown; the full check finds more
    };
    // The first four cases change values of the cell arrays and expect silence. The last two are
    // the contrast: an offset too many is a matter of counts and a NaN belongs to the points, so
    // both are still reported.
    const std::vector<Case> cases = {
        {"a point id outside", [](Mesh& m) { m.ids[3] = 99; }, {}},
        {"offsets falling", [](Mesh& m) { m.ends = {16, 8}; }, {}},
        {"an unknown type", [](Mesh& m) { m.kinds[1] = 99; }, {}},
        {"a polyhedron", [](Mesh& m) { m.kinds[1] = 42; }, {}},
        {"one offset too many", [](Mesh& m) { m.ends.push_back(16); },
         {"error: piece 0, Cells, array \"offsets\": holds 3 values; NumberOfCells 2 need 2"}},
        {"a NaN coordinate", [](Mesh& m) { m.xyz[4] = std::nan(""); },
         {"error: piece 0, Points, array \"points\", index 1: coordinate nan (1 value not "
          "finite); ParaView 5.11 then shows nothing or wrong cells"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m;
        c.mutate(m);
        rules::Options known;
        known.cellValuesKnown = true;
        EXPECT_EQ(described(rules::check({m.piece()}, known)), c.known);
        // The same mesh under default options must give a problem. This shows that the silence
        // above comes from the option and not from a change that breaks no rule.
        EXPECT_FALSE(rules::check({m.piece()}).problems.empty());
    }
}

namespace {

// Values past those the counts need: a mesh about to be written is refused
// (its counts disagree), a file is read as readers read it, the first ones.
TEST(Rules, SurplusValuesRefusedInMemoryReadFirstInFiles) {
    struct Surplus {
        const char* what;
        std::function<void(Mesh&)> mutate;
        const char* line;  // without its severity
        const char* read;  // what a file's reading adds
    };
    // The surplus values are chosen to be faulty themselves where they can be: 99 is no cell type,
    // and an end of 3 falls below 16. A check that read past the needed count would add a second
    // line.
    const std::vector<Surplus> cases = {
        {"13 values of T", [](Mesh& m) { m.t.push_back(5.0); },
         "piece 0, PointData, array \"T\": holds 13 values; NumberOfPoints 12 need 12", ""},
        {"a partial tuple of U", [](Mesh& m) { m.u.push_back(4.0f); },
         "piece 0, PointData, array \"U\": holds 37 values; NumberOfPoints 12 x 3 components need 36",
         ""},
        {"a 13th point", [](Mesh& m) { m.xyz.insert(m.xyz.end(), {7.0, 7.0, 7.0}); },
         "piece 0, Points, array \"points\": holds 39 values; NumberOfPoints 12 x 3 components need 36",
         ""},
        {"a third type", [](Mesh& m) { m.kinds.push_back(99); },
         "piece 0, Cells, array \"types\": holds 3 values; NumberOfCells 2 need 2", ""},
        {"a third offset", [](Mesh& m) { m.ends.push_back(3); },
         "piece 0, Cells, array \"offsets\": holds 3 values; NumberOfCells 2 need 2", ""},
    };
    const std::string readFirst = "; readers read the first ";
    for (const Surplus& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        // Comes before the piece is made, because appending may move the vector and the view's
        // count is fixed when it is taken.
        c.mutate(mesh);
        const rules::Piece piece = mesh.piece();
        // The count is the single problem, and an error. The same words follow as a warning once
        // surplus values are allowed.
        EXPECT_EQ(described(rules::check({piece})),
                  (std::vector<std::string>{std::string("error: ") + c.line}));
        rules::Options file;
        file.surplusIsWarning = true;
        const std::vector<std::string> lines = described(rules::check({piece}, file));
        // The surplus (a type 99, an offset falling to 3) is never read.
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 finds the text only at the very start, so this tests
        // a prefix. What follows the words about reading the first values is left open.
        EXPECT_EQ(lines[0].rfind(std::string("warning: ") + c.line + readFirst, 0), 0u) << lines[0];
    }
}

TEST(Rules, ComponentsAcrossPieces) {
    Mesh mesh;
    rules::Piece second = mesh.piece();
    // 12 points x 2 components, so the second piece is consistent in itself and its fault shows
    // only beside piece 0.
    const std::vector<float> u2(24, 1.0f);
    second.pointData.arrays[1].values = rules::view(u2.data(), u2.size());
    second.pointData.arrays[1].components = 2;
    // Without a role the array is listed under none, so the roles are joined again to take its
    // name out of Vectors.
    second.pointData.arrays[1].role = rules::Role::None;
    second.pointData.roles = rules::joinRoles(second.pointData.arrays);
    rules::Report report = rules::check({mesh.piece(), second});
    const std::vector<std::string> lines = described(report);
    // Counts errors and not lines, so warnings may come with it. The error about the components
    // must be the last line. Stopping here also keeps the last line from being read when there is
    // none.
    ASSERT_EQ(report.errors(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(),
              "error: piece 1, PointData, array \"U\": 2 components here, 3 in piece 0; VTK 9.1 and "
              "ParaView 5.11 read this piece's values as tuples of piece 0's size, and fail where "
              "they are too few: an empty grid");
}

}  // namespace

namespace {

// Cell 0 of the two hexahedra as a polyhedron of its six faces; the other
// cell has no faces (-1), as VTK writes it.
TEST(Rules, PolyhedronFaceStreams) {
    // The number of faces, then for each face its point count and its ids: 1 + 6 x (1 + 4) = 31
    // values. The first face is 4 points, 0 3 4 1, so index 1 is a point count and index 4 the
    // third id of that face.
    const std::vector<std::int64_t> hexahedron = {6, 4, 0, 3, 4, 1, 4, 6, 7, 10, 9, 4, 0, 1,  7, 6,
                                                  4, 1, 4, 10, 7, 4, 4, 3, 9, 10, 4, 3, 0, 6, 9};
    struct FaceCase {
        const char* what;
        // Gets the face stream and the ends of each cell's part of it. Taking five faces instead
        // of six, for example, ends after 1 + 5 x 5 = 26 of the 31 values.
        std::function<void(std::vector<std::int64_t>&, std::vector<std::int64_t>&)> mutate;
        std::vector<std::string> lines;  // each line's start
    };
    const std::vector<FaceCase> cases = {
        {"the faces as meant", [](auto&, auto&) {}, {}},
        {"an id that is no point", [](auto& f, auto&) { f[4] = 40; },
         {"error: piece 0, Cells, array \"faces\", index 4: point id 40 is outside 0..11"}},
        {"a negative id", [](auto& f, auto&) { f[4] = -2; },
         {"error: piece 0, Cells, array \"faces\", index 4: a negative or fractional point id"}},
        {"a face count one too many", [](auto& f, auto&) { f[0] = 7; },
         {"error: piece 0, Cells, array \"faces\", index 0: polyhedron 0: its face count is 7, but "
          "its part of faces ends after 6 faces"}},
        {"a face count one too few", [](auto& f, auto&) { f[0] = 5; },
         {"error: piece 0, Cells, array \"faces\", index 0: polyhedron 0: its stream of 5 faces "
          "takes 26 values, its part of faces (faceoffsets) 31 values"}},
        {"two point counts off by one that add up",
         [](auto& f, auto&) {
             // These changes shift the reading without changing its length. The counts met are now
             // 3, 1, 6, 7, 4 and 3, because ids are taken for counts: 24 ids, 6 counts and the
             // leading number again make 31. Every id is still a point of the mesh, so neither
             // length nor range shows the fault, and it has to be found from the sides of the
             // faces.
             f[1] = 3;
             f[6] = 5;
         },
         {"error: piece 0, Cells, array \"faces\", index 0: polyhedron 0: the side "}},
        {"an end past the faces", [](auto&, auto& o) { o[0] = 40; },
         {"error: piece 0, Cells, array \"faceoffsets\", index 0: polyhedron 0's faces end at 40, "
          "past the end of faces (31 values)"}},
        {"a polyhedron's end of -1", [](auto&, auto& o) { o[0] = -1; },
         {"error: piece 0, Cells, array \"faceoffsets\", index 0: polyhedron 0's faces end at a "
          "negative or fractional value"}},
        {"faces after the last polyhedron's", [](auto& f, auto&) { f.push_back(0); },
         {"warning: piece 0, Cells, array \"faceoffsets\": the last polyhedron's faces end at 31; "
          "faces holds 32 values"}},
        {"faceoffsets shorter than the cells", [](auto&, auto& o) { o.pop_back(); },
         {"error: piece 0, Cells, array \"faceoffsets\": holds 1 value; NumberOfCells 2 need 2; "
          "VTK 9.1 and ParaView 5.11 then fail"}},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        mesh.kinds[0] = 42;
        // Fresh copies for each case. The end 31 is the whole stream for cell 0, and -1 says that
        // cell 1 has no faces. In a polyhedron's own entry the same -1 is an error, as one of the
        // cases tests.
        std::vector<std::int64_t> faces = hexahedron, ends = {31, -1};
        // Some cases append or remove a value, so this has to come before the views of both
        // vectors are taken.
        c.mutate(faces, ends);
        rules::Piece piece = mesh.piece();
        piece.faces = rules::Array{"faces", rules::view(faces.data(), faces.size())};
        piece.faceOffsets = rules::Array{"faceoffsets", rules::view(ends.data(), ends.size())};
        const std::vector<std::string> lines = described(rules::check({piece}));
        // Must stop the test when the numbers differ, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Compares just the start of each line, so the expected text can end before details
            // such as which side of which face was found.
            EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
        }
    }
}

}  // namespace
