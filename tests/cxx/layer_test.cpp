// SPDX-License-Identifier: BSD-3-Clause
// The C++ interface against the C calls: one mesh written either way gives
// the same bytes, element types and components come out as a C host would
// pass them, failures throw the library's own message, and a piece keeps
// the arrays it refers to alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "c_reference.h"
#include "gridquill.hpp"
#include "hexahedra.h"
#include "support/files.h"
#include "support/reasons.h"

namespace gq = gridquill;
using gq::Attribute;
using gq::testing::CArray;
using gq::testing::CPiece;
using gq::testing::Hexahedra;
using gq::testing::readFile;
using gq::testing::ScratchDir;
using gq::testing::writeThroughC;

namespace {

// The C writer takes the byte order as a plain number, so the enumerator's value goes over
// unchanged; a comparison of the two writers holds only while both sides number the orders alike.
std::uint32_t cOrder(gq::ByteOrder order) {
    return static_cast<std::uint32_t>(order);
}

// One C file per format and byte order is the reference, and five descriptions of the same mesh
// are written against it: 2 x 2 references, 20 C++ writes.
TEST(OneCallWrite, SameBytesAsTheCCalls) {
    const Hexahedra hex;
    // The points once more, flat and as a C array: the same file.
    std::vector<double> flat;
    double table[12][3];
    for (std::size_t i = 0; i < 12; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            // Point 4 is (1, 1, 0) and lands at flat[12] to flat[14]; flat ends with 36 plain
            // doubles that carry no tuple size of their own, unlike the rows of table.
            flat.push_back(hex.points[i][k]);
            table[i][k] = hex.points[i][k];
        }
    }
    // The connectivity as rows of one hexahedron each, as std::array and
    // as a C array: the flat ids they hold, one a tuple.
    std::vector<std::array<std::int64_t, 8>> rows(2);
    std::int64_t rowTable[2][8];
    for (std::size_t i = 0; i < 16; ++i) {
        // i / 8 picks the cell and i % 8 its corner: index 14 holds id 11, which goes to
        // rows[1][6] and rowTable[1][6].
        rows[i / 8][i % 8] = rowTable[i / 8][i % 8] = hex.connectivity[i];
    }
    // After the plain mesh, two entries change only the form of the points and two only the form
    // of the connectivity, so a mismatch points at the conversion of one argument.
    const gq::Mesh meshes[] = {hex.mesh(),
                               {flat, hex.connectivity, hex.offsets, hex.types},
                               {table, hex.connectivity, hex.offsets, hex.types},
                               {hex.points, rows, hex.offsets, hex.types},
                               {hex.points, rowTable, hex.offsets, hex.types}};
    ScratchDir dir;
    for (const gq::Format format : {gq::Format::Text, gq::Format::Appended}) {
        for (const gq::ByteOrder order : {gq::ByteOrder::LittleEndian, gq::ByteOrder::BigEndian}) {
            const bool appended = format == gq::Format::Appended;
            SCOPED_TRACE(::testing::Message()
                         << "appended " << appended << ", byte order " << cOrder(order));
            // A failed reference ends the test here, since a missing or stale c.vtu would make the
            // comparisons below meaningless.
            ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {hex.c(appended)}, cOrder(order)));
            // Read once per format and order: c.vtu is overwritten in the next round, and cxx.vtu
            // by each mesh.
            const std::string expected = readFile(dir.file("c.vtu"));
            for (const gq::Mesh& mesh : meshes) {
                gq::writeVtu(dir.path() / "cxx.vtu", mesh,
                             {{"T", hex.temperature, Attribute::Scalars},
                              {"U", hex.velocity, Attribute::Vectors}},
                             {{"id", hex.id, Attribute::Scalars}}, {format, order});
                EXPECT_EQ(readFile(dir.file("cxx.vtu")), expected);
            }
        }
    }
}

// The same fields arrive as vectors, as stored Fields objects, as a list too long for the inline
// storage and not at all; each time the C file with the same fields is the measure.
TEST(OneCallWrite, FieldsFromARuntimeList) {
    const Hexahedra hex;
    std::vector<gq::Field> pointFields;
    pointFields.push_back({"T", hex.temperature, Attribute::Scalars});
    pointFields.push_back({"U", hex.velocity, Attribute::Vectors});
    const std::vector<gq::Field> cellFields{{"id", hex.id, Attribute::Scalars}};
    ScratchDir dir;
    // The C++ call below passes no options, so its defaults must be the appended format, as
    // c(true) asks for, and the byte order that writeThroughC takes when none is given.
    ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {hex.c(true)}));
    gq::writeVtu(dir.path() / "cxx.vtu", hex.mesh(), pointFields, cellFields);
    EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));
    // Kept from a braced list past its statement.
    const gq::Fields kept{{"T", hex.temperature, Attribute::Scalars},
                          {"U", hex.velocity, Attribute::Vectors}};
    gq::Fields copy;
    // The temporary Fields and its braced list are gone after this statement. The assigned object
    // must therefore hold its own entries; only the values they refer to stay behind in hex.
    copy = gq::Fields{{"id", hex.id, Attribute::Scalars}};
    gq::writeVtu(dir.path() / "kept.vtu", hex.mesh(), kept, copy);
    EXPECT_EQ(readFile(dir.file("kept.vtu")), readFile(dir.file("c.vtu")));

    // More fields than a Fields holds on the stack.
    std::vector<std::string> names;
    // All names are stored before a pointer to one is taken below. Growing the vector later could
    // move the strings, and a short one such as "f0" may keep its characters inside the object,
    // which would leave an earlier c_str() dangling.
    for (int i = 0; i < 20; ++i) names.push_back("f" + std::to_string(i));
    std::vector<gq::Field> many;
    CPiece manyC = hex.c(true);
    manyC.pointData.clear();
    for (const std::string& name : names) {
        // No attribute and no component count is given here; the C record beside it spells out
        // what that must amount to, attribute 0 and one component.
        many.push_back({name, hex.temperature});
        manyC.pointData.push_back(
            {hex.temperature.data(), 12, name.c_str(), GQ_DATA_TYPE_FLOAT64, 0, 1, true});
    }
    ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {manyC}));
    // The temporary Fields lives until the call returns, which is long enough for the write. The
    // id field still goes along, because manyC kept its cell data.
    gq::writeVtu(dir.path() / "cxx.vtu", hex.mesh(), gq::Fields(many), cellFields);
    EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));

    // Leaving out both field arguments must equal a C piece whose two field lists are empty.
    CPiece bare = hex.c(true);
    bare.pointData.clear();
    bare.cellData.clear();
    ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {bare}));
    gq::writeVtu(dir.path() / "cxx.vtu", hex.mesh());
    EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));
}

// Each scalar type, in tuples of two, as the data type and the components
// of a text and an appended array; and a tensor of nested std::arrays.
template <class T>
void expectDeduced(std::int32_t cType, const ScratchDir& dir) {
    const Hexahedra hex;
    std::vector<std::array<T, 2>> values;
    // The pairs run from (0, 100) to (11, 89). All these values fit into a signed 8-bit integer,
    // so the casts lose nothing for the narrowest type and one pattern serves every T.
    for (int i = 0; i < 12; ++i) values.push_back({static_cast<T>(i), static_cast<T>(100 - i)});
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "C type " << cType << ", appended " << appended);
        CPiece c = hex.c(appended);
        // The C side states what the face has to work out from std::array<T, 2>: 24 values in all,
        // which is 12 points of 2 components, and the data type cType.
        c.pointData = {{values.data(), 24, "v", cType, 0, 2, appended}};
        c.cellData.clear();
        ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {c}));
        gq::writeVtu(dir.path() / "cxx.vtu", hex.mesh(), {{"v", values}}, {},
                     {appended ? gq::Format::Appended : gq::Format::Text});
        EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));
    }
}

TEST(ElementTypes, DataTypeAndComponentsAsTheCHostGivesThem) {
    ScratchDir dir;
    expectDeduced<std::int8_t>(GQ_DATA_TYPE_INT8, dir);
    expectDeduced<std::uint8_t>(GQ_DATA_TYPE_UINT8, dir);
    expectDeduced<std::int16_t>(GQ_DATA_TYPE_INT16, dir);
    expectDeduced<std::uint16_t>(GQ_DATA_TYPE_UINT16, dir);
    expectDeduced<std::int32_t>(GQ_DATA_TYPE_INT32, dir);
    expectDeduced<std::uint32_t>(GQ_DATA_TYPE_UINT32, dir);
    expectDeduced<std::int64_t>(GQ_DATA_TYPE_INT64, dir);
    expectDeduced<std::uint64_t>(GQ_DATA_TYPE_UINT64, dir);
    // Where std::int64_t is long, long long is a distinct type of the same width and needs its own
    // mapping; where they are the same type, this line and the next repeat earlier checks.
    expectDeduced<long long>(GQ_DATA_TYPE_INT64, dir);
    expectDeduced<unsigned long long>(GQ_DATA_TYPE_UINT64, dir);
    expectDeduced<float>(GQ_DATA_TYPE_FLOAT32, dir);
    expectDeduced<double>(GQ_DATA_TYPE_FLOAT64, dir);
}

TEST(ElementTypes, NestedArraysAndGivenComponents) {
    const Hexahedra hex;
    std::vector<std::array<std::array<double, 3>, 3>> stress(12);
    std::vector<double> flatVelocity;
    for (std::size_t i = 0; i < 12; ++i) {
        // k counts through the nine values row by row: k = 5 is row 1, column 2, and for point 2
        // it holds 0.5 * 2 + 5 = 6. The nested arrays lie without gaps, so the C call can read
        // them as 12 * 9 = 108 doubles.
        for (std::size_t k = 0; k < 9; ++k) stress[i][k / 3][k % 3] = 0.5 * i + k;
        // The floats are widened to double, so U is a 64-bit array here, and the C record below
        // says so, unlike the one from hex.c().
        for (float v : hex.velocity[i]) flatVelocity.push_back(v);
    }
    ScratchDir dir;
    CPiece c = hex.c(false);
    c.pointData = {
        {stress.data(), 108, "S", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_TENSORS, 9, false},
        {flatVelocity.data(), 36, "U", GQ_DATA_TYPE_FLOAT64, GQ_DATA_ATTRIBUTE_VECTORS, 3, false}};
    ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {c}));
    // The 9 components of S follow from its nested type, 3 x 3. flatVelocity is a list of plain
    // doubles, so its 3 has to be given: 36 values make 12 points.
    gq::writeVtu(dir.path() / "cxx.vtu", hex.mesh(),
                 {{"S", stress, Attribute::Tensors}, {"U", flatVelocity, Attribute::Vectors, 3}},
                 {{"id", hex.id, Attribute::Scalars}}, {gq::Format::Text});
    EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));
}

TEST(Names, EveryFormWrittenByteForByte) {
    const Hexahedra hex;
    const std::string text = "temperature [K] and more";
    const std::string longName(300, 'n');  // past the inline copy of a view
    // The cut leaves "temperature [K]", and the byte after it is a space, not a NUL. A face that
    // passed data() on as a C string would write the whole text instead.
    const std::string_view views[] = {std::string_view(text).substr(0, 15), longName};
    const std::string_view raw = "pressure";  // no NUL of its own after a cut
    ScratchDir dir;
    for (const std::string_view name : views) {
        // The C record keeps only a pointer to the name, so this terminated copy has to live until
        // writeThroughC has returned.
        const std::string expected(name);
        CPiece c = hex.c(false);
        // Three names go through one call, two of them cut from longer text, so the terminated
        // copies the face makes must not overwrite one another before the write is done.
        c.pointData = {
            {hex.temperature.data(), 12, expected.c_str(), GQ_DATA_TYPE_FLOAT64, 0, 1, false},
            {hex.temperature.data(), 12, text.c_str(), GQ_DATA_TYPE_FLOAT64, 0, 1, false},
            {hex.temperature.data(), 12, "pres", GQ_DATA_TYPE_FLOAT64, 0, 1, false}};
        c.cellData.clear();
        ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {c}));
        gq::writeVtu(
            dir.path() / "cxx.vtu", hex.mesh(),
            {{name, hex.temperature}, {text, hex.temperature}, {raw.substr(0, 4), hex.temperature}},
            {}, {gq::Format::Text});
        EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu"))) << name;
    }
}

// A piece built in a function whose arrays and buffers are gone by the
// time it is written (a use after free would show under AddressSanitizer).
gq::Piece standalonePiece(const Hexahedra& hex, std::shared_ptr<const gq::DataArray>& shared) {
    // A local copy that is moved into the T array further down. Its values must live on in that
    // array, as this vector ends with the function.
    std::vector<double> temperature = hex.temperature;
    gq::DataArray points = gq::DataArray::appended(hex.points, "points");
    // The caller's pointer is replaced on each call, so after a second call only the first piece
    // holds the first id array.
    shared = std::make_shared<const gq::DataArray>(
        gq::DataArray::text(hex.id, "id", Attribute::Scalars));
    gq::Piece piece(12, 2);
    // The arrays come in by three routes: points is a named array moved in, id is shared with the
    // caller, and the others are temporaries. Apart from T, they are made from members of hex,
    // which the caller must keep until the piece is written.
    piece.setPoints(std::move(points))
        .setConnectivity(gq::DataArray::text(hex.connectivity, "connectivity"))
        .setOffsets(gq::DataArray::text(hex.offsets, "offsets"))
        .setTypes(gq::DataArray::text(hex.types, "types"))
        .addPointData(gq::DataArray::appended(std::move(temperature), "T", Attribute::Scalars))
        .addPointData(gq::DataArray::appended(hex.velocity, "U", Attribute::Vectors))
        .addCellData(shared);
    return piece;
}

TEST(Pieces, KeepTheirArraysAliveAndWriteAsTheCCalls) {
    const Hexahedra hex;
    std::shared_ptr<const gq::DataArray> shared;
    std::vector<gq::Piece> pieces;
    pieces.push_back(standalonePiece(hex, shared));
    pieces.push_back(standalonePiece(hex, shared));  // the first piece's id stays alive
    // Moving the piece out and back runs the move constructor and the move assignment; the arrays
    // must follow both times, or the two-piece files below would differ.
    gq::Piece second = std::move(pieces[1]);
    pieces[1] = std::move(second);
    shared.reset();  // the pieces still share the last one

    CPiece c = hex.c(true);
    // Repeats the mix that standalonePiece builds: points, T and U appended; connectivity,
    // offsets, types and id as text.
    c.connectivity.appended = c.offsets.appended = c.types.appended = false;
    c.cellData[0].appended = false;
    ScratchDir dir;
    for (const gq::ByteOrder order : {gq::ByteOrder::LittleEndian, gq::ByteOrder::BigEndian}) {
        ASSERT_TRUE(writeThroughC(dir.file("c1.vtu"), {c}, cOrder(order)));
        ASSERT_TRUE(writeThroughC(dir.file("c2.vtu"), {c, c}, cOrder(order)));
        gq::writeVtu(dir.path() / "one.vtu", pieces[0], order);
        gq::writeVtu(dir.path() / "range.vtu", pieces, order);
        // The list names the pieces in reverse. Both hold equal values, so the bytes must still be
        // those of c2.vtu.
        gq::writeVtu(dir.path() / "list.vtu", {&pieces[1], &pieces[0]}, order);
        EXPECT_EQ(readFile(dir.file("one.vtu")), readFile(dir.file("c1.vtu")));
        EXPECT_EQ(readFile(dir.file("range.vtu")), readFile(dir.file("c2.vtu")));
        EXPECT_EQ(readFile(dir.file("list.vtu")), readFile(dir.file("c2.vtu")));
    }
}

TEST(Pieces, ManyInOneFile) {
    // More pieces than the write's pointer list holds on the stack.
    const Hexahedra hex;
    // One points array serves all 20 pieces through the shared pointer. The sharing must not show
    // in the file: the reference gives each of its 20 pieces the points as its own.
    auto points =
        std::make_shared<const gq::DataArray>(gq::DataArray::appended(hex.points, "points"));
    // The pieces start out default-constructed, so the loop has to set both counts, which the
    // other tests pass to the constructor.
    std::vector<gq::Piece> pieces(20);
    for (gq::Piece& piece : pieces) {
        piece.setNrPoints(12)
            .setNrCells(2)
            .setPoints(points)
            .setConnectivity(gq::DataArray::appended(hex.connectivity, "connectivity"))
            .setOffsets(gq::DataArray::appended(hex.offsets, "offsets"))
            .setTypes(gq::DataArray::appended(hex.types, "types"));
    }
    CPiece c = hex.c(true);
    c.pointData.clear();
    c.cellData.clear();
    ScratchDir dir;
    ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), std::vector<CPiece>(20, c)));
    gq::writeVtu(dir.path() / "cxx.vtu", pieces);
    EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));
}

// A view type of the host's that borrows, as std::span does in C++20.
struct HostView {
    // Owns nothing: the pointer is good only as long as the host's buffer, however often the view
    // itself is copied or destroyed.
    const double* values;
    std::size_t count;
    const double* data() const { return values; }
    std::size_t size() const { return count; }
};

}  // namespace

// A specialization has to stand in a namespace that encloses gridquill, which is why the unnamed
// namespace is closed before it and opened again after. It must also come before the first use of
// HostView with the face, or the general template would already have been instantiated for it.
template <>
inline constexpr bool gq::isBorrowedRange<HostView> = true;

namespace {

// Returns by value, so a caller holds a temporary vector that dies at the end of its statement.
std::vector<double> freshValues(const Hexahedra& hex) { return hex.temperature; }

TEST(DataArrays, TemporariesAreOwnedAndViewsBorrowed) {
    // The arrays outlive the statements that made them; under ASan a
    // borrowed temporary would be a use after free in the write.
    const Hexahedra hex;
    gq::Piece piece(12, 2);
    piece.setPoints(gq::DataArray::appended(hex.points, "points"))
        .setConnectivity(gq::DataArray::appended(hex.connectivity, "connectivity"))
        .setOffsets(gq::DataArray::appended(hex.offsets, "offsets"))
        .setTypes(gq::DataArray::appended(hex.types, "types"));
    // The vector from freshValues is destroyed at the end of this statement while the array is
    // written much later, so the array has to take the values over.
    gq::DataArray temperature =
        gq::DataArray::appended(freshValues(hex), "T", Attribute::Scalars);
    piece.addPointData(std::move(temperature))
        .addPointData(gq::DataArray::appended(
            std::vector<std::array<float, 3>>(hex.velocity), "U", Attribute::Vectors))
        .addCellData(gq::DataArray::appended(hex.id, "id", Attribute::Scalars));
    const std::vector<double> scratch(4096, -1.0);  // would reuse freed blocks
    ScratchDir dir;
    gq::writeVtu(dir.path() / "cxx.vtu", piece);
    ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {hex.c(true)}));
    EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));

    // A view's temporary is borrowed: the array reads the host's buffer.
    const std::vector<double> held = hex.temperature;
    // Only the HostView dies here; held, which has the values, stays until the end of the test.
    const gq::DataArray viewed =
        gq::DataArray::appended(HostView{held.data(), held.size()}, "T");
    // Equal addresses show that nothing was copied, which equal values alone would not.
    EXPECT_EQ(viewed.values().data(), held.data());
    EXPECT_EQ(viewed.values().size(), 12u);
}

TEST(DataArrays, ReleaseHandsTheRecordToCCode) {
    const Hexahedra hex;
    gq::DataArray array = gq::DataArray::text(hex.id, "id");
    // From here the record belongs to the test, and array is empty and will not delete it.
    GqDataArray* raw = array.release();
    EXPECT_FALSE(array);
    GqPiece* piece = nullptr;
    ASSERT_TRUE(createPiece(&piece));
    EXPECT_TRUE(addPieceCellResultDataArray(piece, raw));
    // The piece goes first, so that no live piece refers to a deleted record. The record needs its
    // own delete, as release() gave up the wrapper that would have done it.
    deletePiece(piece);
    deleteDataArray(raw);

    // This array owns the moved-in vector. A bare record could not carry that ownership along, so
    // release() must throw and leave the array as it was.
    gq::DataArray owner = gq::DataArray::appended(std::vector<double>(hex.temperature), "T");
    EXPECT_THROW((void)owner.release(), gq::error);
    EXPECT_TRUE(owner);
}

TEST(Errors, ThrowTheLibrarysMessage) {
    const Hexahedra hex;
    ScratchDir dir;
    const std::vector<double> none;
    // The length is given because the constructor from a bare literal would stop at the NUL and
    // yield just "a".
    const std::string withNul("a\0b", 3);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // Each message is compared whole, including the name of the call that refused. The lambdas
    // refer to the locals above by reference, so the table must not outlive them.
    const Case cases[] = {
        {"no points", [] { gq::Piece piece(0, 2); },
         "setPieceNrPoints: number of points is equal to zero"},
        {"empty range", [&] { (void)gq::DataArray::text(none, "T"); },
         "createTextDataArray: array \"T\": Given data has zero size"},
        {"empty appended range", [&] { (void)gq::DataArray::appended(none, "T"); },
         "createAppendedDataArray: array \"T\": Given data has zero size"},
        {"null name", [&] { (void)gq::DataArray::text(hex.id, nullptr); },
         "createTextDataArray: Null name is given"},
        {"NUL in a name", [&] { (void)gq::DataArray::appended(hex.id, withNul); },
         "createAppendedDataArray: the text holds a NUL byte"},
        {"moved-from array",
         [&] {
             // Once taken has the record, array holds a null pointer, and it is that null which
             // the setter reports.
             gq::DataArray array = gq::DataArray::text(hex.id, "id");
             gq::DataArray taken = std::move(array);
             gq::Piece().setPoints(std::move(array));
         },
         "setPiecePointDataArray: data array pointer is null"},
        {"piece without points", [&] { gq::writeVtu(dir.path() / "x.vtu", gq::Piece(12, 2)); },
         "AddPiece: no points data array in piece"},
        {"no pieces", [&] { gq::writeVtu(dir.path() / "x.vtu", std::vector<gq::Piece>()); },
         "writeVtuFile: number of pieces is equal to zero"},
        {"no file name", [&] { gq::writeVtu("", hex.mesh()); },
         "gqhlWriteVtu: writeVtuFile: No filename is given"},
        {"missing directory", [&] { gq::writeVtu(dir.path() / "no/such.vtu", hex.mesh()); },
         "gqhlWriteVtu: saveXmlDocument: cannot open '" + dir.file("no/such.vtu") +
             "': " + gq::testing::missingDirectoryReason()},
        {"no items", [&] { gq::writePvd(dir.path() / "x.pvd", std::vector<gq::PvdItem>()); },
         "writePvdFile: number of items is equal to zero"},
        {"unknown byte order",
         [&] {
             gq::writeVtu(dir.path() / "x.vtu", hex.mesh(), {}, {},
                          {gq::Format::Text, gq::ByteOrder{7}});
         },
         "gqhlWriteVtu: unknown byte order 7"},
    };
    // A file the system will not make is a file_error, and only that.
    EXPECT_THROW(gq::writeVtu(dir.path() / "no/such.vtu", hex.mesh()), gq::file_error);
    // This check alone would also accept a file_error, which can be caught as gq::error too; the
    // try block below rules that out.
    EXPECT_THROW(gq::writeVtu(dir.path() / "x.vtu", hex.mesh(), {}, {},
                              {gq::Format::Text, gq::ByteOrder{7}}),
                 gq::error);
    // Handlers are tried in order, so the narrower file_error has to come first. If nothing were
    // thrown the block would pass silently, but the check above already covers that.
    try {
        gq::writeVtu(dir.path() / "x.vtu", hex.mesh(), {}, {}, {gq::Format::Text, gq::ByteOrder{7}});
    } catch (const gq::file_error&) {
        ADD_FAILURE() << "an unknown byte order as a file_error";
    } catch (const gq::error&) {
    }
    for (const Case& c : cases) {
        // The message of a failed call, read before the records that the
        // unwinding deletes could clear it.
        try {
            c.call();
            // Reached only when the call returns normally. The failure does not end the test, so
            // the remaining cases still run.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const gq::error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // The calls above that name x.vtu must fail before they leave a file behind, even an empty
    // one.
    EXPECT_FALSE(gq::testing::exists(dir.file("x.vtu")));
}

#if defined(_WIN32)
// The C calls read a name in the ANSI code page; a path is wide on Windows,
// and libstdc++'s path::string() would hand them UTF-8, which names a
// different file ("cafÃ©.vtu") in any other code page.
TEST(Names, APathReachesWindowsAsTheFileItNames) {
    const UINT codePage = ::GetACP();
    if (codePage != 1252 && codePage != CP_UTF8) {
        GTEST_SKIP() << "the names below are spelled for code page 1252 or UTF-8, not " << codePage;
    }
    const Hexahedra hex;
    ScratchDir dir;
    // Lists the directory afresh on each call, as wide strings, so the names are seen as the
    // system stores them and not through a code page.
    const auto names = [&] {
        std::vector<std::wstring> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            found.push_back(entry.path().filename().wstring());
        }
        // A directory iterator gives its entries in no specified order, and the comparisons below
        // expect a fixed one.
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_TRUE(writeThroughC(dir.file("c.vtu"), {hex.c(true)}));
    gq::writeVtu(dir.path() / L"caf\u00e9.vtu", hex.mesh(),
                 {{"T", hex.temperature, Attribute::Scalars},
                  {"U", hex.velocity, Attribute::Vectors}},
                 {{"id", hex.id, Attribute::Scalars}});
    // Looking for the exact pair of names also catches a file written under a garbled name.
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"c.vtu", L"caf\u00e9.vtu"}));
    // The accented letter is two bytes in UTF-8, c3 a9, and the single byte e9 in code page 1252.
    // Each hex escape ends at the full stop, which is not a hex digit.
    const std::string ansi = codePage == CP_UTF8 ? "caf\xc3\xa9.vtu" : "caf\xe9.vtu";
    // The directory's name is ASCII; ScratchDir::file() would convert the
    // name as a path does.
    EXPECT_EQ(readFile(dir.path().string() + "\\" + ansi), readFile(dir.file("c.vtu")));

    // A name that the code page cannot hold is refused, not written under
    // a best-fit or '?' stand-in: a lone surrogate in every code page, a
    // Chinese character in 1252.
    std::vector<std::wstring> refused = {L"x\xd800.vtu"};
    // UTF-8 can encode this character, so under that code page the name is valid and must not be
    // in the list.
    if (codePage == 1252) refused.push_back(L"\u4e2d.vtu");
    for (const std::wstring& name : refused) {
        try {
            gq::writeVtu(dir.path() / name, hex.mesh());
            ADD_FAILURE() << "no exception for a name of " << name.size() << " characters";
        } catch (const gq::error& e) {
            EXPECT_STREQ(e.what(), "gqhlWriteVtu: the file name has characters outside the ANSI code page");
        }
        try {
            // The name is converted when the item is made, so the constructor alone must throw,
            // with no collection file written.
            const gq::PvdItem item(0.0, 0, name);
            ADD_FAILURE() << "no exception for an item of " << name.size() << " characters";
        } catch (const gq::error& e) {
            EXPECT_STREQ(e.what(), "createPvdItem: the file name has characters outside the ANSI code page");
        }
    }
    // The same two names as before: the refused calls added nothing, under the right name or a
    // substitute.
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"c.vtu", L"caf\u00e9.vtu"}));
}
#endif

}  // namespace
