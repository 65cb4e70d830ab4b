// SPDX-License-Identifier: BSD-3-Clause
// The C interface of the high-level library beyond the table of cases:
// errors of the calls themselves, the thread's last error, the report, what
// only the full check finds, views the library cannot read, and the cell
// table.
#include <gtest/gtest.h>

#include <gridquill_hl.h>
#include <gridquill_rules.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace {

// Must run on the thread whose call failed, since the library keeps an error per thread. An empty
// result stands for no error held, and the text comes back as a copy that later library calls
// cannot change.
std::string lastError() {
    const char* message = nullptr;
    return gqhlGetLastErrorMessage(&message) ? message : "";
}

// One tetrahedron with a scalar point field; every buffer a member, so a
// test changes its own copy.
struct Tetra {
    std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<std::int64_t> ids = {0, 1, 2, 3};
    std::vector<std::int64_t> ends = {4};
    std::vector<std::uint8_t> kinds = {10};
    std::vector<double> t = {1, 2, 3, 4};
    // The mesh keeps this vector's data pointer and size. Changing an element in place reaches the
    // library, while growing the vector after construction would leave the mesh with a stale
    // pointer and count.
    std::vector<GqhlField> pointFields;
    GqhlMesh mesh{};

    Tetra() {
        // The view gives pointer, value count, type and components: four values of one component,
        // one for each of the four points.
        pointFields.push_back(GqhlField{"T", {t.data(), t.size(), GQ_DATA_TYPE_FLOAT64, 1},
                                        GQ_DATA_ATTRIBUTE_SCALARS, 0});
        mesh.nrPoints = 4;
        mesh.nrCells = 1;
        mesh.points = {xyz.data(), xyz.size(), GQ_DATA_TYPE_FLOAT64, 0};
        mesh.connectivity = {ids.data(), ids.size(), GQ_DATA_TYPE_INT64, 0};
        // An offset is the end of its cell's ids in the connectivity, so a single cell with four
        // ids has the single offset 4.
        mesh.offsets = {ends.data(), ends.size(), GQ_DATA_TYPE_INT64, 0};
        mesh.types = {kinds.data(), kinds.size(), GQ_DATA_TYPE_UINT8, 0};
        mesh.pointFields = pointFields.data();
        mesh.nrPointFields = pointFields.size();
    }
    // A member-wise copy would hold a mesh still pointing into the source's vectors, so edits to
    // the copy's buffers would go unseen and the pointers would dangle once the source was gone.
    Tetra(const Tetra&) = delete;
    Tetra& operator=(const Tetra&) = delete;
};

// Holds its own strings, so the results stay usable after the report they came from is freed.
struct Found {
    std::string rule, section, array, message, description;
    std::uint64_t piece, index;
    std::int32_t severity;
};

// Problems in a mesh do not make gqhlCheck fail; they are rows of the report, and a false return
// means the call itself could not be served. After such a failure the report is still null, which
// gqhlReportSize counts as 0 and gqhlReportFree accepts, so the result is just empty.
std::vector<Found> check(const GqhlMesh* meshes, std::uint64_t n,
                         const GqhlWriteOptions* options = nullptr) {
    GqhlReport* report = nullptr;
    EXPECT_TRUE(gqhlCheck(meshes, n, options, &report)) << lastError();
    std::vector<Found> out;
    for (std::uint64_t i = 0; i < gqhlReportSize(report); ++i) {
        GqhlProblem p{};
        EXPECT_TRUE(gqhlReportProblem(report, i, &p));
        // The texts are copied here, before the report is freed below. Each pointer must be
        // non-null, because a std::string cannot be built from a null one.
        out.push_back(Found{p.rule, p.section, p.array, p.message, p.description, p.piece,
                            p.index, p.severity});
    }
    gqhlReportFree(report);
    return out;
}

TEST(HlErrors, FailureSetsTheThreadsMessageAndSuccessClearsIt) {
    GqhlCellType info{};
    EXPECT_FALSE(gqhlCellType(99, &info));
    EXPECT_EQ(lastError(), "gqhlCellType: 99 is no VTK 9.1 cell type");
    // A null argument is allowed: the return value alone tells whether an error is held.
    EXPECT_TRUE(gqhlGetLastErrorMessage(nullptr));

    // Another thread holds its own last error.
    std::string other = "unset";
    // The new thread asks for its error before making a failing call of its own, so "none" shows
    // that it does not see this thread's message. Its failure at index 1000 then must not replace
    // that message, which is compared again after the join.
    std::thread([&other] {
        other = gqhlGetLastErrorMessage(nullptr) ? "held" : "none";
        GqhlCellType mine{};
        gqhlCellTypeAt(1000, &mine);
    }).join();
    EXPECT_EQ(other, "none");
    EXPECT_EQ(lastError(), "gqhlCellType: 99 is no VTK 9.1 cell type");

    EXPECT_TRUE(gqhlCellType(12, &info));
    // Starts non-null so that the null found afterwards proves the call wrote to it, even though
    // it returned false.
    const char* message = "untouched";
    EXPECT_FALSE(gqhlGetLastErrorMessage(&message));
    EXPECT_EQ(message, nullptr);
}

// The faces' lock: one holder at a time (a plain counter stays exact, and
// ThreadSanitizer sees no race on it), and taking it between a failed call
// and the reading of its message leaves the message.
TEST(HlFaceLock, HoldsOneThreadAtATimeAndLeavesTheLastError) {
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 20000; ++i) {
                // A thread that cannot take the lock stops without counting, so the total falls
                // short of 160000 and the test fails instead of racing on the counter.
                if (!gqhlFaceLock()) return;
                // The read and the write are separate steps; two threads inside the lock at once
                // could lose an increment and lower the total.
                counter = counter + 1;
                gqhlFaceUnlock();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 8L * 20000);

    GqhlCellType info{};
    EXPECT_FALSE(gqhlCellType(99, &info));
    // An assertion, so that the unlock below is not reached without the lock being held.
    ASSERT_TRUE(gqhlFaceLock());
    gqhlFaceUnlock();
    EXPECT_EQ(lastError(), "gqhlCellType: 99 is no VTK 9.1 cell type");
}

TEST(HlErrors, CallsRefuseWhatTheyCannotUse) {
    // The lambdas below become plain function pointers, which allows no captures, so everything
    // they use has static storage.
    static Tetra tetra;
    static gridquill::testing::ScratchDir dir;
    static const std::string file = dir.file("a.vtu");
    static GqhlReport* report = nullptr;
    static const GqhlWriteOptions badFormat{7, GQ_BYTE_ORDER_LITTLE_ENDIAN};
    // The format is valid here, which leaves the byte order as the one thing to refuse.
    static const GqhlWriteOptions badOrder{GQHL_FORMAT_TEXT, 2};
    const struct {
        bool (*call)();
        const char* message;
    } cases[] = {
        {[] { return gqhlWriteVtu(file.c_str(), nullptr, 1, nullptr); },
         "gqhlWriteVtu: mesh array pointer is null"},
        {[] { return gqhlWriteVtu(file.c_str(), &tetra.mesh, 0, nullptr); },
         "gqhlWriteVtu: number of meshes is equal to zero"},
        {[] { return gqhlWriteVtu(file.c_str(), &tetra.mesh, 1, &badFormat); },
         "gqhlWriteVtu: unknown format 7"},
        {[] { return gqhlWriteVtu(file.c_str(), &tetra.mesh, 1, &badOrder); },
         "gqhlWriteVtu: unknown byte order 2"},
        {[] { return gqhlWriteVtu(nullptr, &tetra.mesh, 1, nullptr); },
         "gqhlWriteVtu: writeVtuFile: No filename is given"},
        {[] { return gqhlCheck(nullptr, 2, nullptr, &report); },
         "gqhlCheck: mesh array pointer is null"},
        {[] { return gqhlCheck(&tetra.mesh, 1, nullptr, nullptr); },
         "gqhlCheck: report pointer is null"},
        {[] { return gqhlCheck(&tetra.mesh, 1, &badFormat, &report); },
         "gqhlCheck: unknown format 7"},
        {[] { return gqhlReportProblem(nullptr, 0, nullptr); },
         "gqhlReportProblem: report pointer is null"},
        {[] { return gqhlCellTypeAt(0, nullptr); }, "gqhlCellTypeAt: info pointer is null"},
        {[] { return gqhlCellTypeByMeshioName(nullptr, nullptr); },
         "gqhlCellTypeByMeshioName: info pointer is null"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.message;
        EXPECT_EQ(lastError(), c.message);
    }
    // The refused checks left the report pointer alone, so there is nothing to free, and the
    // refused writes created no file.
    EXPECT_EQ(report, nullptr);
    EXPECT_FALSE(gridquill::testing::exists(file));
}

TEST(HlWrite, CoreFailuresComeBackUnderTheCallsName) {
    Tetra tetra;
    gridquill::testing::ScratchDir dir;
    // The directory "missing" is never created, so the sound mesh passes its checks and the
    // failure comes from opening the file.
    const std::string file = dir.file("missing/a.vtu");
    EXPECT_FALSE(gqhlWriteVtu(file.c_str(), &tetra.mesh, 1, nullptr));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Whatever follows the quoted path is left open.
    EXPECT_EQ(lastError().rfind("gqhlWriteVtu: saveXmlDocument: cannot open '" + file + "'", 0), 0u)
        << lastError();
}

TEST(HlWrite, ARefusedMeshLeavesAnExistingFileAsItWas) {
    Tetra tetra;
    gridquill::testing::ScratchDir dir;
    const std::string file = dir.file("a.vtu");
    gridquill::testing::writeFile(file, "old bytes");
    // The valid ids are 0 to 3. The vector is changed in place, so the mesh's view of it already
    // shows the 9.
    tetra.ids[3] = 9;
    EXPECT_FALSE(gqhlWriteVtu(file.c_str(), &tetra.mesh, 1, nullptr));
    EXPECT_EQ(lastError(),
              "gqhlWriteVtu: piece 0, Cells, array \"connectivity\", index 3: point id 9 is "
              "outside 0..3 (NumberOfPoints 4); 1 id in all");
    EXPECT_EQ(gridquill::testing::readFile(file), "old bytes");
}

TEST(HlWrite, ManyFieldsAreWrittenInTheirOrder) {
    Tetra tetra;
    // All names are in place before any field takes a c_str(). Adding names afterwards could move
    // the strings and leave earlier fields with dangling pointers.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("f" + std::to_string(i));
    std::vector<GqhlField> fields;
    for (const std::string& name : names) {
        fields.push_back(GqhlField{name.c_str(), {tetra.t.data(), 4, GQ_DATA_TYPE_FLOAT64, 1}, 0, 0});
    }
    tetra.mesh.pointFields = fields.data();
    tetra.mesh.nrPointFields = fields.size();
    gridquill::testing::ScratchDir dir;
    const std::string file = dir.file("a.vtu");
    ASSERT_TRUE(gqhlWriteVtu(file.c_str(), &tetra.mesh, 1, nullptr)) << lastError();
    const std::string bytes = gridquill::testing::readFile(file);
    // The closing quote is part of the search text, so "f1" is not found inside "f10" or "f100".
    EXPECT_LT(bytes.find("Name=\"f0\""), bytes.find("Name=\"f1\""));
    EXPECT_LT(bytes.find("Name=\"f298\""), bytes.find("Name=\"f299\""));
}

TEST(HlWrite, RolesAreListedInTheOrderTheRulesKnow) {
    // Fields given in the reverse of the file's order, one per role.
    Tetra tetra;
    // Sized for the largest field, the tensors: 4 points times 9 components is 36. The other
    // fields read the first 12, 8 or 4 values of the same buffer.
    std::vector<double> values(36, 1.0);
    const GqhlField fields[] = {
        {"v", {values.data(), 12, GQ_DATA_TYPE_FLOAT64, 3}, GQ_DATA_ATTRIBUTE_VECTORS, 0},
        {"t", {values.data(), 36, GQ_DATA_TYPE_FLOAT64, 9}, GQ_DATA_ATTRIBUTE_TENSORS, 0},
        {"c", {values.data(), 8, GQ_DATA_TYPE_FLOAT64, 2}, GQ_DATA_ATTRIBUTE_TCOORDS, 0},
        {"s", {values.data(), 4, GQ_DATA_TYPE_FLOAT64, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0},
        {"n", {values.data(), 12, GQ_DATA_TYPE_FLOAT64, 3}, GQ_DATA_ATTRIBUTE_NORMALS, 0},
    };
    tetra.mesh.pointFields = fields;
    tetra.mesh.nrPointFields = 5;
    gridquill::testing::ScratchDir dir;
    const std::string file = dir.file("a.vtu");
    ASSERT_TRUE(gqhlWriteVtu(file.c_str(), &tetra.mesh, 1, nullptr)) << lastError();
    std::string expected = "<PointData";
    // The expected tag follows the order the rules themselves give, so this test compares the
    // writer with the rules and fixes no order of its own.
    for (gridquill::rules::Role role : gridquill::rules::rolesInFileOrder()) {
        const std::string name = gridquill::rules::roleName(role);
        // A field is named by the small first letter of its role, as 'S' - 'A' + 'a' gives 's'.
        // Tensors and TCoords share their first letter, so TCoords takes 'c'.
        const char letter = name == "TCoords" ? 'c' : static_cast<char>(name[0] - 'A' + 'a');
        expected += " " + name + "=\"" + letter + "\"";
    }
    expected += ">";
    EXPECT_NE(gridquill::testing::readFile(file).find(expected), std::string::npos) << expected;
}

TEST(HlCheck, TheReportHoldsEveryProblemWithItsPlace) {
    Tetra first, second;
    // Int32 points: a warning; the second piece's T of another type than
    // the first's: an error only the full check finds.
    std::vector<std::int32_t> intPoints = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<float> t32 = {1, 2, 3, 4};
    second.mesh.points = {intPoints.data(), intPoints.size(), GQ_DATA_TYPE_INT32, 3};
    // Edited through the vector the mesh already points to, so the mesh needs no change for the
    // field, unlike the points view above, which is a member of the mesh itself.
    second.pointFields[0].values = {t32.data(), t32.size(), GQ_DATA_TYPE_FLOAT32, 1};
    // These copies are shallow: they take the views as they stand now and still point into the
    // buffers of first and second, which must outlive every use of the array.
    const GqhlMesh meshes[] = {first.mesh, second.mesh};

    const std::vector<Found> found = check(meshes, 2);
    // The Int32 points of piece 1 count twice, once as a warning for their type and once as an
    // error for differing from piece 0's Float64. The Float32 field T adds the third problem.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].rule, "point-type");
    EXPECT_EQ(found[0].severity, GQHL_SEVERITY_WARNING);
    EXPECT_EQ(found[0].piece, 1u);
    EXPECT_EQ(found[0].section, "Points");
    // GQHL_NONE marks a problem with the array as a whole, where no single value is to blame.
    EXPECT_EQ(found[0].index, GQHL_NONE);
    EXPECT_EQ(found[0].description,
              "piece 1, Points, array \"points\": points are Int32; readers expect Float32 or "
              "Float64");
    EXPECT_EQ(found[1].rule, "type-across-pieces");
    EXPECT_EQ(found[1].array, "points");
    EXPECT_EQ(found[2].rule, "type-across-pieces");
    EXPECT_EQ(found[2].severity, GQHL_SEVERITY_ERROR);
    EXPECT_EQ(found[2].section, "PointData");
    EXPECT_EQ(found[2].array, "T");
    EXPECT_EQ(found[2].piece, 1u);

    GqhlReport* report = nullptr;
    ASSERT_TRUE(gqhlCheck(meshes, 2, nullptr, &report));
    EXPECT_EQ(gqhlReportCount(report, GQHL_SEVERITY_ERROR), 2u);
    EXPECT_EQ(gqhlReportCount(report, GQHL_SEVERITY_WARNING), 1u);
    GqhlProblem p{};
    // With three problems the valid indexes are 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(gqhlReportProblem(report, 3, &p));
    EXPECT_EQ(lastError(), "gqhlReportProblem: index 3 is past the 3 problems");
    gqhlReportFree(report);
    // A null report acts as an empty one for size, count and free, so a caller can loop over and
    // free its report pointer without first asking whether the check succeeded.
    EXPECT_EQ(gqhlReportSize(nullptr), 0u);
    EXPECT_EQ(gqhlReportCount(nullptr, GQHL_SEVERITY_ERROR), 0u);
    gqhlReportFree(nullptr);

    // The write runs only the checks that refuse: it writes both pieces.
    gridquill::testing::ScratchDir dir;
    // Severity does not decide whether a write is refused: both type-across-pieces problems are
    // errors, and the file is still written.
    EXPECT_TRUE(gqhlWriteVtu(dir.file("a.vtu").c_str(), meshes, 2, nullptr)) << lastError();
}

TEST(HlCheck, ASoundMeshHasAnEmptyReport) {
    Tetra tetra;
    const GqhlWriteOptions text{GQHL_FORMAT_TEXT, GQ_BYTE_ORDER_BIG_ENDIAN};
    EXPECT_TRUE(check(&tetra.mesh, 1).empty());
    EXPECT_TRUE(check(&tetra.mesh, 1, &text).empty());
    // A null array is accepted by the check when the count is 0. With a count above 0 the check
    // refuses it, and a write refuses a count of 0 even with a valid array.
    EXPECT_TRUE(check(nullptr, 0).empty());
}

TEST(HlViews, ViewsTheLibraryCannotReadAreRefused) {
    // Each case breaks one thing and gives the exact description expected. For the overflow,
    // UINT64_MAX / 4 is 4611686018427387903; times the 8 bytes of an Int64 it no longer fits in 64
    // bits, so the size has to be refused before a byte count is computed from it or any data is
    // read.
    const struct {
        const char* what;
        void (*spoil)(Tetra&);
        const char* description;
    } cases[] = {
        {"unknown type", [](Tetra& m) { m.mesh.connectivity.type = 12; },
         "piece 0, Cells, array \"connectivity\": type 12 is no GQ_DATA_TYPE_* value"},
        {"null data", [](Tetra& m) { m.mesh.points.data = nullptr; },
         "piece 0, Points, array \"points\": data is NULL for 12 values"},
        {"null name", [](Tetra& m) { m.pointFields[0].name = nullptr; },
         "piece 0, PointData: field 0 has a NULL name"},
        {"reserved", [](Tetra& m) { m.pointFields[0].reserved = 1; },
         "piece 0, PointData, array \"T\": reserved is 1; it must be 0"},
        {"null fields", [](Tetra& m) { m.mesh.pointFields = nullptr; },
         "piece 0, PointData: 1 fields given, but the field pointer is NULL"},
        {"size overflow", [](Tetra& m) { m.mesh.offsets.size = UINT64_MAX / 4; },
         "piece 0, Cells, array \"offsets\": 4611686018427387903 values are more than memory "
         "holds"},
        {"no points", [](Tetra& m) { m.mesh.nrPoints = 0; },
         "piece 0: the mesh has cells but no points; a file needs points for its cells"},
    };
    gridquill::testing::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mesh for each case, so that faults do not add up and found[0] belongs to this
        // case.
        Tetra tetra;
        c.spoil(tetra);
        EXPECT_FALSE(gqhlWriteVtu(dir.file("a.vtu").c_str(), &tetra.mesh, 1, nullptr));
        // The write and the check word a fault alike: the write's message is the call's name
        // followed by the description in the report.
        EXPECT_EQ(lastError(), std::string("gqhlWriteVtu: ") + c.description);
        const std::vector<Found> found = check(&tetra.mesh, 1);
        ASSERT_FALSE(found.empty());
        // The label is a char pointer, so one side is made a std::string to compare the text and
        // not the addresses. Having cells without points is a fault of the mesh, while the other
        // cases are faults of a view or field.
        EXPECT_EQ(found[0].rule, c.what == std::string("no points") ? "empty-mesh" : "view");
        EXPECT_EQ(found[0].severity, GQHL_SEVERITY_ERROR);
        EXPECT_EQ(found[0].description, c.description);
    }
}

TEST(HlViews, AnEmptyMeshIsAWarningForTheCheckAndRefusedByTheWrite) {
    GqhlMesh empty{};
    // The types are set so that emptiness is the one thing left to report. Null data pointers are
    // accepted here because the sizes are 0.
    empty.points.type = GQ_DATA_TYPE_FLOAT64;
    empty.connectivity.type = empty.offsets.type = GQ_DATA_TYPE_INT64;
    empty.types.type = GQ_DATA_TYPE_UINT8;
    const std::vector<Found> found = check(&empty, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rule, "empty-mesh");
    // The rule is the same as for a mesh with cells but no points, which is an error. With neither
    // cells nor points it is a warning, yet the write below still refuses it.
    EXPECT_EQ(found[0].severity, GQHL_SEVERITY_WARNING);
    gridquill::testing::ScratchDir dir;
    EXPECT_FALSE(gqhlWriteVtu(dir.file("a.vtu").c_str(), &empty, 1, nullptr));
    EXPECT_EQ(lastError(), "gqhlWriteVtu: piece 0: " + found[0].message);
}

TEST(HlRefusals, TheLastRefusalIsHeldUntilTheThreadsNextCallThatCanFail) {
    gridquill::testing::ScratchDir dir;
    Tetra sound, faulty;
    faulty.ids[3] = 9;
    GqhlProblem p{};
    EXPECT_FALSE(gqhlWriteVtu(dir.file("a.vtu").c_str(), &faulty.mesh, 1, nullptr));
    ASSERT_TRUE(gqhlGetLastRefusal(&p));
    EXPECT_EQ(std::string(p.rule), "point-id");
    EXPECT_EQ(p.severity, GQHL_SEVERITY_ERROR);
    EXPECT_EQ(p.refuses, 1);
    EXPECT_EQ(p.piece, 0u);
    EXPECT_EQ(std::string(p.section), "Cells");
    EXPECT_EQ(std::string(p.array), "connectivity");
    EXPECT_EQ(p.index, 3u);
    // Fetching the refusal does not clear the error, so the message and the refusal can be read
    // one after the other, in either order, as long as no other call that can fail comes between.
    EXPECT_EQ(lastError(), "gqhlWriteVtu: " + std::string(p.description));
    EXPECT_TRUE(gqhlGetLastRefusal(nullptr));
    EXPECT_EQ(gqhlGetLastErrorKind(), GQHL_ERROR_REFUSAL);

    // A failure that is no refusal holds none, and leaves *problem alone.
    EXPECT_FALSE(gqhlWriteVtu(dir.file("missing/a.vtu").c_str(), &sound.mesh, 1, nullptr));
    EXPECT_EQ(lastError().rfind("gqhlWriteVtu: ", 0), 0u) << lastError();
    // The kind separates the three failures seen here: a refused mesh, a file that cannot be
    // opened, and a call given unusable arguments.
    EXPECT_EQ(gqhlGetLastErrorKind(), GQHL_ERROR_FILE);
    GqhlProblem untouched{};
    // A marker value: finding 7 again shows that the struct was not written to when no refusal is
    // held.
    untouched.severity = 7;
    EXPECT_FALSE(gqhlGetLastRefusal(&untouched));
    EXPECT_EQ(untouched.severity, 7);
    EXPECT_FALSE(gqhlCheckForWrite(nullptr, 1, nullptr));
    EXPECT_FALSE(gqhlGetLastRefusal(nullptr));
    EXPECT_EQ(gqhlGetLastErrorKind(), GQHL_ERROR_CALL);
    // An empty file name counts as a wrong argument, not as a file failure.
    EXPECT_FALSE(gqhlWriteVtu("", &sound.mesh, 1, nullptr));
    EXPECT_EQ(gqhlGetLastErrorKind(), GQHL_ERROR_CALL);

    // The checks of the write alone refuse alike; a success clears it.
    EXPECT_FALSE(gqhlCheckForWrite(&faulty.mesh, 1, nullptr));
    ASSERT_TRUE(gqhlGetLastRefusal(&p));
    EXPECT_EQ(lastError(), "gqhlCheckForWrite: " + std::string(p.description));
    EXPECT_TRUE(gqhlCheckForWrite(&sound.mesh, 1, nullptr));
    EXPECT_FALSE(gqhlGetLastRefusal(nullptr));
    EXPECT_EQ(gqhlGetLastErrorKind(), GQHL_ERROR_NONE);
}

TEST(HlNames, OneRuleForArrayNamesAndTheFilesASeriesLists) {
    gridquill::testing::ScratchDir dir;
    // Either kind of quote passes alone, but a name holding both is refused. Tab, newline and
    // carriage return are refused too, as are bytes that are not valid UTF-8. Some literals are
    // split because a hex escape would otherwise take the following "b" as one more digit.
    const struct {
        const char* name;
        bool holds;
    } names[] = {
        {"T", true}, {"a>b", true}, {"temp\xC3\xA9rature", true}, {"a'b", true}, {"a\"b", true},
        {"a\x7f" "b", true}, {"a&b", false}, {"a<b", false}, {"a\tb", false}, {"a\nb", false},
        {"a\rb", false}, {"a\x01" "b", false}, {"a'\"b", false}, {"a\xFF" "b", false},
        {"a\xC0\x80", false}, {"\xED\xA0\x80", false},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gqhlCheckName(c.name), c.holds);
        if (!c.holds) {
            EXPECT_EQ(lastError().rfind("gqhlCheckName: the name ", 0), 0u) << lastError();
        }

        // The checks take an appended array's name by the same rule ...
        Tetra mesh;
        mesh.pointFields[0].name = c.name;
        bool nameBytes = false;
        // Looks for the rule anywhere in the report, so other problems would not disturb the
        // comparison.
        for (const Found& f : check(&mesh.mesh, 1)) nameBytes = nameBytes || f.rule == "name-bytes";
        EXPECT_EQ(nameBytes, !c.holds);

        // ... and a series the file names it lists.
        GqhlSeries* series = nullptr;
        ASSERT_TRUE(gqhlSeriesCreate(dir.file("s.pvd").c_str(), nullptr, &series));
        // No file of that name has been written here: adding an entry judges the name and does not
        // need the file to exist.
        EXPECT_EQ(gqhlSeriesAdd(series, 0.0, 0, c.name), c.holds)
            << gqhlSeriesErrorMessage(series);
        // Closed before the next round creates a series at the same path.
        gqhlSeriesClose(series);
    }
    EXPECT_FALSE(gqhlCheckName(nullptr));
}

// Runs body(k) on n threads at once; what each returns is its failure, ""
// when none.
void expectNoFailureOnThreads(int n, const std::function<std::string(int)>& body) {
    // Sized before the first thread starts and not resized after, so each thread can write its own
    // slot without a lock. The slots are read only after every join.
    std::vector<std::string> failures(static_cast<std::size_t>(n));
    std::vector<std::thread> threads;
    for (int k = 0; k < n; ++k) {
        threads.emplace_back([k, &body, &failures] { failures[static_cast<std::size_t>(k)] = body(k); });
    }
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < n; ++k) EXPECT_EQ(failures[static_cast<std::size_t>(k)], "") << "thread " << k;
}

TEST(HlThreads, ThreadsWriteAndCheckAtOnceEachWithItsOwnError) {
    // Every thread writes a sound mesh and is refused a faulty one, again
    // and again; each reads back its own refusal, never another thread's.
    gridquill::testing::ScratchDir dir;
    expectNoFailureOnThreads(8, [&dir](int k) {
        Tetra sound, faulty;
        // Gives the ids 4 to 11 over the eight threads, all outside 0..3 and each different, so a
        // message taken from another thread would name the wrong id.
        faulty.ids[3] = 4 + k;
        const std::string file = dir.file("t" + std::to_string(k) + ".vtu");
        const std::string refusal = "point id " + std::to_string(4 + k) + " is outside";
        std::string failure;
        for (int round = 0; round < 50 && failure.empty(); ++round) {
            if (!gqhlWriteVtu(file.c_str(), &sound.mesh, 1, nullptr)) failure = lastError();
            // A write that succeeds is already a failure of the test. Otherwise the error is read
            // at once, before the thread's next library call can replace it.
            if (gqhlWriteVtu(file.c_str(), &faulty.mesh, 1, nullptr) ||
                lastError().find(refusal) == std::string::npos) {
                failure = "round " + std::to_string(round) + ": " + lastError();
            }
            GqhlProblem refused{};
            if (!gqhlGetLastRefusal(&refused) ||
                std::string(refused.message).find(refusal) == std::string::npos) {
                failure = "round " + std::to_string(round) + ": another refusal";
            }
            GqhlReport* report = nullptr;
            // Exactly one problem is expected, the bad point id. The report is freed on every
            // path, since freeing null is allowed.
            if (!gqhlCheck(&faulty.mesh, 1, nullptr, &report) || gqhlReportSize(report) != 1) {
                failure = "check: " + lastError();
            }
            gqhlReportFree(report);
        }
        return failure;
    });
}

// 600,000 vertex cells: every large pass of the checks runs on the call's
// helper threads.
struct Vertices {
    static constexpr std::uint64_t n = 600000;
    // All points lie at the same place, because the counts, ids and types are what these tests
    // use.
    std::vector<double> xyz = std::vector<double>(3 * n, 0.5);
    std::vector<std::int64_t> ids, ends;
    std::vector<std::uint8_t> kinds = std::vector<std::uint8_t>(n, 1);
    GqhlMesh mesh{};

    Vertices() {
        for (std::uint64_t i = 0; i < n; ++i) {
            ids.push_back(static_cast<std::int64_t>(i));
            ends.push_back(static_cast<std::int64_t>(i + 1));
        }
        // The views are taken only after the loop, since each push_back may move the vectors'
        // storage.
        mesh.nrPoints = mesh.nrCells = n;
        mesh.points = {xyz.data(), xyz.size(), GQ_DATA_TYPE_FLOAT64, 3};
        mesh.connectivity = {ids.data(), ids.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.offsets = {ends.data(), ends.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.types = {kinds.data(), kinds.size(), GQ_DATA_TYPE_UINT8, 1};
    }
};

TEST(HlThreads, LargeMeshesAreCheckedOnHelperThreadsOfEachCall) {
    // Two threads at once, each through both checks of several meshes with
    // a fault in the last slice of one large pass or another; each gets the
    // problems of one pass in order.
    gridquill::testing::ScratchDir dir;
    expectNoFailureOnThreads(2, [&dir](int k) {
        Vertices sound, ids, types;
        // The last valid id is 599999, so 600000 is wrong by one, at the last index.
        ids.ids[Vertices::n - 1] = static_cast<std::int64_t>(Vertices::n);
        // Set one cell before the last, so that the expected index 599998 cannot be confused with
        // the 599999 of the point id.
        types.kinds[Vertices::n - 2] = 99;
        const GqhlMesh meshes[] = {sound.mesh, ids.mesh, types.mesh};
        std::string got;
        for (const Found& f : check(meshes, 3)) {
            got += f.rule + " " + std::to_string(f.piece) + " " + std::to_string(f.index) + "; ";
        }
        // Spelled out, the expected text is "point-id 1 599999; cell-type 2 599998; ": problems in
        // piece order, whichever helper thread found them.
        const std::string want = "point-id 1 " + std::to_string(Vertices::n - 1) + "; cell-type 2 " +
                                 std::to_string(Vertices::n - 2) + "; ";
        std::string failure;
        if (got != want) failure = "check: " + got;
        const std::string file = dir.file("v" + std::to_string(k) + ".vtu");
        // A count of 1 passes just the sound first piece of the array.
        if (!gqhlWriteVtu(file.c_str(), meshes, 1, nullptr)) failure += "sound: " + lastError();
        // The message must be about piece 1, the first faulty piece, although piece 2 has a fault
        // as well.
        if (gqhlWriteVtu(file.c_str(), meshes, 3, nullptr) ||
            lastError().rfind("gqhlWriteVtu: piece 1, Cells, array \"connectivity\", index " +
                                  std::to_string(Vertices::n - 1) + ":", 0) != 0) {
            failure += "write: " + lastError();
        }
        return failure;
    });
}

TEST(HlCellTypes, TheTableRisesAndEveryLookupAgrees) {
    const std::uint64_t n = gqhlCellTypeCount();
    ASSERT_EQ(n, 48u);
    std::uint32_t previous = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        GqhlCellType at{}, byNumber{};
        ASSERT_TRUE(gqhlCellTypeAt(i, &at));
        // The first entry has nothing before it to compare with. Strictly rising numbers also rule
        // out duplicates.
        if (i > 0) {
            EXPECT_GT(at.vtkType, previous);
        }
        previous = at.vtkType;
        ASSERT_TRUE(gqhlCellType(at.vtkType, &byNumber));
        EXPECT_STREQ(byNumber.name, at.name);
        // Not every type has a meshio name. Where there is one, looking it up must lead back to
        // the same type, so two types cannot share a name.
        if (at.meshioName) {
            GqhlCellType byName{};
            ASSERT_TRUE(gqhlCellTypeByMeshioName(at.meshioName, &byName));
            EXPECT_EQ(byName.vtkType, at.vtkType);
        }
    }
    GqhlCellType info{};
    EXPECT_FALSE(gqhlCellTypeAt(n, &info));
    EXPECT_EQ(lastError(), "gqhlCellTypeAt: index 48 is past the table's 48 entries");
    // Numbers without an entry, up to the largest a 32-bit value can hold; all must fail and none
    // may be read as a position in the table.
    for (std::uint32_t missing : {17u, 38u, 74u, 81u, 255u, 4294967295u}) {
        EXPECT_FALSE(gqhlCellType(missing, &info)) << missing;
    }
    EXPECT_FALSE(gqhlCellTypeByMeshioName("VTK_LAGRANGE_PYRAMID", &info));
    EXPECT_EQ(lastError(),
              "gqhlCellTypeByMeshioName: no cell type has meshio's name \"VTK_LAGRANGE_PYRAMID\"");

    ASSERT_TRUE(gqhlCellTypeByMeshioName("wedge", &info));
    EXPECT_EQ(info.vtkType, 13u);
    EXPECT_EQ(info.nodes, 6);
    ASSERT_NE(info.meshioOrder, nullptr);
    // The order has one entry per node, so its length is info.nodes, 6 here. It swaps nodes 1 and
    // 2 and nodes 4 and 5, and applying it twice gives the original order back.
    const std::vector<std::int32_t> order(info.meshioOrder, info.meshioOrder + 6);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 2, 1, 3, 5, 4}));
    ASSERT_TRUE(gqhlCellType(7, &info));
    // A polygon has no fixed number of nodes, which -1 stands for, so the value must be tested
    // before it is used as a length.
    EXPECT_EQ(info.nodes, -1);
    EXPECT_STREQ(info.name, "polygon");
    EXPECT_EQ(info.meshioOrder, nullptr);
    ASSERT_TRUE(gqhlCellType(11, &info));
    EXPECT_EQ(info.meshioName, nullptr);
}

}  // namespace
