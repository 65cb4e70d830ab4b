// SPDX-License-Identifier: BSD-3-Clause
// Unstructured-grid files written through the C interface, compared byte
// for byte with the file spelled out here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gridquill.h"
#include "writer_fixture.h"

using namespace gridquill::testing;

namespace {

// Ends just before the first Piece line, so a test can append its own counts. It names the
// little-endian order; the big-endian tests spell out or replace that part.
const std::string kHead =
    "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
    "header_type=\"UInt64\">\n"
    "\t<UnstructuredGrid>\n";
// The closing line of UnstructuredGrid is not part of this, because the appended block, where
// there is one, stands between the two. The file ends with an empty line.
const std::string kTail = "</VTKFile>\n\n";
// The start of gridquill-check's lines for errors in the first piece.
#define PIECE0_ERROR "out.vtu: error: piece 0, "

// The vectors are the buffers behind the mesh arrays. A buffer given to `appended` has to stay
// alive and in place until the file is written, since its values are read at each write, as the
// last test shows; as members these outlive the test body.
class GridWriter : public WriterTest {
protected:
    // One tetrahedron: four points, one cell.
    const std::vector<double> points_ = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The ids index the four points from 0. The single value in `offsets_` is where the cell's ids
    // end in this list, one past the last, and so 4.
    const std::vector<int64_t> connectivity_ = {0, 1, 2, 3};
    const std::vector<int64_t> offsets_ = {4};
    const std::vector<uint8_t> types_ = {10};

    // The points array is given the name "p", yet the file calls it "points": the four mesh arrays
    // get fixed names from their place in the piece. The 3 components do matter; left at the
    // default of 1, gridquill-check reports the points as wrong, as the last test shows.
    GqPiece* appendedTetra() {
        return piece(4, 1, appended(points_, GQ_DATA_TYPE_FLOAT64, "p", 0, 3),
                     appended(connectivity_, GQ_DATA_TYPE_INT64),
                     appended(offsets_, GQ_DATA_TYPE_INT64), appended(types_, GQ_DATA_TYPE_UINT8));
    }
    // The same mesh with its values inside the elements. It adds nothing to the appended block, so
    // an appended array that a test puts on this piece starts at the offset where the pieces
    // before it ended, or at 0 in the first piece.
    GqPiece* textTetra() {
        return piece(4, 1, text(points_, GQ_DATA_TYPE_FLOAT64, "p", 0, 3),
                     text(connectivity_, GQ_DATA_TYPE_INT64), text(offsets_, GQ_DATA_TYPE_INT64),
                     text(types_, GQ_DATA_TYPE_UINT8));
    }
};

// Starts after the Piece line, because the tests give that line different counts, and stops before
// PointData. Doubles are written with six decimals, and the UInt8 cell type as the number 10, not
// as the byte with that value.
const std::string kTextTetraBody =
    "\t\t\t<Points>\n"
    "\t\t\t\t<DataArray Name=\"points\" type=\"Float64\" format=\"Ascii\" "
    "NumberOfComponents=\"3\">0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
    "1.000000 0.000000 0.000000 0.000000 1.000000</DataArray>\n"
    "\t\t\t</Points>\n"
    "\t\t\t<Cells>\n"
    "\t\t\t\t<DataArray Name=\"connectivity\" type=\"Int64\" format=\"Ascii\" "
    "NumberOfComponents=\"1\">0 1 2 3</DataArray>\n"
    "\t\t\t\t<DataArray Name=\"offsets\" type=\"Int64\" format=\"Ascii\" "
    "NumberOfComponents=\"1\">4</DataArray>\n"
    "\t\t\t\t<DataArray Name=\"types\" type=\"UInt8\" format=\"Ascii\" "
    "NumberOfComponents=\"1\">10</DataArray>\n"
    "\t\t\t</Cells>\n";

// Offsets count from the byte after the underscore, and each array takes an 8-byte length and then
// its values. Points: 8 + 96 bytes, so connectivity is at 104; 8 + 32 more puts offsets at 144; 8
// + 8 more puts types at 160.
TEST_F(GridWriter, AppendedOffsetsAndBlock) {
    const std::string expected =
        kHead +
        "\t\t<Piece NumberOfPoints=\"4\" NumberOfCells=\"1\">\n"
        "\t\t\t<Points>\n"
        "\t\t\t\t<DataArray Name=\"points\" type=\"Float64\" format=\"Appended\" "
        "NumberOfComponents=\"3\" offset=\"0\"/>\n"
        "\t\t\t</Points>\n"
        "\t\t\t<Cells>\n"
        "\t\t\t\t<DataArray Name=\"connectivity\" type=\"Int64\" format=\"Appended\" "
        "NumberOfComponents=\"1\" offset=\"104\"/>\n"
        "\t\t\t\t<DataArray Name=\"offsets\" type=\"Int64\" format=\"Appended\" "
        "NumberOfComponents=\"1\" offset=\"144\"/>\n"
        "\t\t\t\t<DataArray Name=\"types\" type=\"UInt8\" format=\"Appended\" "
        "NumberOfComponents=\"1\" offset=\"160\"/>\n"
        "\t\t\t</Cells>\n"
        "\t\t\t<PointData/>\n"
        "\t\t\t<CellData/>\n"
        "\t\t</Piece>\n"
        "\t</UnstructuredGrid>\n"
        "\t<AppendedData encoding=\"raw\">_" +
        le64(96) + leBytes(points_) + le64(32) + leBytes(connectivity_) + le64(8) +
        leBytes(offsets_) + le64(1) + leBytes(types_) + "</AppendedData>\n" + kTail;
    // The file is written before the verdict is asked for, because the verdict is on out.vtu; the
    // other tests keep the same order.
    const std::string file = vtu({appendedTetra()});
    expectVerdict("out.vtu", 0, {});
    EXPECT_EQ(file, expected);
    // "_" and 169 bytes of counts and values.
    const auto start = file.find("\"raw\">") + 6;
    // The search text is six characters long, so `start` is at the underscore itself. The last
    // array begins at 160 and takes 8 + 1 bytes, which gives 169, and the underscore makes it 170.
    EXPECT_EQ(file.find("</AppendedData>") - start, 170u);
}

// With no appended array the AppendedData element is left out altogether, not written empty.
// PointData and CellData do stay, as empty elements, when the piece has no result arrays.
TEST_F(GridWriter, TextOnlyPieceHasNoAppendedBlock) {
    const std::string expected = kHead + "\t\t<Piece NumberOfPoints=\"4\" NumberOfCells=\"1\">\n" +
                                 kTextTetraBody +
                                 "\t\t\t<PointData/>\n"
                                 "\t\t\t<CellData/>\n"
                                 "\t\t</Piece>\n"
                                 "\t</UnstructuredGrid>\n" +
                                 kTail;
    EXPECT_EQ(vtu({textTetra()}), expected);
    expectVerdict("out.vtu", 0, {});
}

TEST_F(GridWriter, SectionsListRolesInNameOrder) {
    GqPiece* p = textTetra();
    // T, U, p in that order: Scalars lists T and p, Vectors lists U.
    addPiecePointResultDataArray(p, text<float>({1.5f}, GQ_DATA_TYPE_FLOAT32, "T", 1));
    // The last two arguments are the role, 2, and the number of components, 3. The single triple
    // is too short for four points; the writer puts out what it is given, and the shortfall shows
    // up in the verdict below.
    addPiecePointResultDataArray(p, text<float>({1, 2, 3}, GQ_DATA_TYPE_FLOAT32, "U", 2, 3));
    addPiecePointResultDataArray(p, text<float>({-2}, GQ_DATA_TYPE_FLOAT32, "p", 1));
    // Every role once, added in value order, plus roles 0 and 7 named nowhere.
    const char* names[] = {"none", "s", "v", "n", "t", "c", "seven"};
    // The expected CellData line gives the mapping: 1 is Scalars, 2 Vectors, 3 Normals, 4 Tensors
    // and 5 TCoords. Its attributes come in alphabetical order, while the arrays below it keep the
    // order in which they were added. Roles 0 and 7 give no attribute, but their arrays are still
    // written.
    const int32_t roles[] = {0, 1, 2, 3, 4, 5, 7};
    for (int i = 0; i < 7; ++i) {
        // Each array holds its own index, so a swapped pair would show in the values too. The -1
        // is the component count, which must reach the file unchanged.
        addPieceCellResultDataArray(p, text<int8_t>({int8_t(i)}, GQ_DATA_TYPE_INT8, names[i],
                                                    roles[i], -1));
    }
    const std::string expected =
        kHead + "\t\t<Piece NumberOfPoints=\"4\" NumberOfCells=\"1\">\n" + kTextTetraBody +
        "\t\t\t<PointData Scalars=\"T,p\" Vectors=\"U\">\n"
        "\t\t\t\t<DataArray Name=\"T\" type=\"Float32\" format=\"Ascii\" "
        "NumberOfComponents=\"1\">1.500000</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"U\" type=\"Float32\" format=\"Ascii\" "
        "NumberOfComponents=\"3\">1.000000 2.000000 3.000000</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"p\" type=\"Float32\" format=\"Ascii\" "
        "NumberOfComponents=\"1\">-2.000000</DataArray>\n"
        "\t\t\t</PointData>\n"
        "\t\t\t<CellData Normals=\"n\" Scalars=\"s\" TCoords=\"c\" Tensors=\"t\" Vectors=\"v\">\n"
        "\t\t\t\t<DataArray Name=\"none\" type=\"Int8\" format=\"Ascii\" "
        "NumberOfComponents=\"-1\">0</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"s\" type=\"Int8\" format=\"Ascii\" "
        "NumberOfComponents=\"-1\">1</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"v\" type=\"Int8\" format=\"Ascii\" "
        "NumberOfComponents=\"-1\">2</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"n\" type=\"Int8\" format=\"Ascii\" "
        "NumberOfComponents=\"-1\">3</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"t\" type=\"Int8\" format=\"Ascii\" "
        "NumberOfComponents=\"-1\">4</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"c\" type=\"Int8\" format=\"Ascii\" "
        "NumberOfComponents=\"-1\">5</DataArray>\n"
        "\t\t\t\t<DataArray Name=\"seven\" type=\"Int8\" format=\"Ascii\" "
        "NumberOfComponents=\"-1\">6</DataArray>\n"
        "\t\t\t</CellData>\n"
        "\t\t</Piece>\n"
        "\t</UnstructuredGrid>\n" +
        kTail;
    EXPECT_EQ(vtu({p}), expected);
    // A piece of odd arrays, and gridquill-check names each fault.
    std::vector<std::string> verdict = {
        PIECE0_ERROR "PointData, array \"T\": holds 1 value; NumberOfPoints 4 need 4",
        PIECE0_ERROR "PointData, array \"U\": holds 3 values; NumberOfPoints 4 x 3 components need 12",
        PIECE0_ERROR "PointData, array \"p\": holds 1 value; NumberOfPoints 4 need 4",
        "out.vtu: warning: piece 0, PointData: Scalars=\"T,p\" lists 2 arrays; VTK looks for "
        "one array of that whole name and makes none the active Scalars"};
    // The checker goes through the arrays in file order, so these lines follow those for
    // PointData. Each array gets one line: with a negative component count, no complaint about the
    // number of values is expected.
    for (const char* name : names) {
        verdict.push_back(PIECE0_ERROR "CellData, array \"" + std::string(name) +
                          "\": NumberOfComponents is -1; VTK aborts the reading process on a "
                          "negative count");
    }
    expectVerdict("out.vtu", 1, verdict);
}

// The three Scalars names "", "a,b" and "" are joined by commas without quoting, which gives
// ",a,b,". The search text closes the element right after that attribute, so it also proves that
// no Vectors attribute follows.
TEST_F(GridWriter, JoinedNamesKeepEmptyNamesAndCommas) {
    GqPiece* p = textTetra();
    for (const char* name : {"", "a,b", ""}) {
        addPiecePointResultDataArray(p, text<uint8_t>({1}, GQ_DATA_TYPE_UINT8, name, 1));
    }
    addPiecePointResultDataArray(p, text<uint8_t>({1}, GQ_DATA_TYPE_UINT8, "", 2));
    const std::string file = vtu({p});
    // An empty name alone gives an empty list, and so no attribute.
    EXPECT_NE(file.find("\t\t\t<PointData Scalars=\",a,b,\">\n"), std::string::npos) << file;
    const std::string empty = PIECE0_ERROR "PointData, array \"\": ";
    const std::string count = "holds 1 value; NumberOfPoints 4 need 4";
    const std::string reader = " of PointData has an empty name; VTK's reader then fails and "
                               "gives an empty grid";
    // The checker numbers arrays from 1 across all roles: "a,b" is array 2, and the unnamed
    // Vectors array is number 4. Each unnamed array gets two errors, the one on its name before
    // the one on its count.
    expectVerdict("out.vtu", 1,
                  {empty + "array 1" + reader, empty + count,
                   PIECE0_ERROR "PointData, array \"a,b\": " + count, empty + "array 3" + reader,
                   empty + count, empty + "array 4" + reader, empty + count,
                   "out.vtu: warning: piece 0, PointData: Scalars=\",a,b,\" names no array of "
                   "PointData; no array is the active Scalars"});
}

// Nothing is shared in the block: the two floats are stored once for each use. The first copy
// takes 8 + 8 bytes, so the second is at offset 16. The array has no role, so neither section gets
// an attribute.
TEST_F(GridWriter, ArrayUsedTwiceIsWrittenTwice) {
    const std::vector<float> values = {1.0f, 2.0f};
    GqDataArray* shared = appended(values, GQ_DATA_TYPE_FLOAT32, "f");
    GqPiece* p = textTetra();
    addPiecePointResultDataArray(p, shared);
    addPieceCellResultDataArray(p, shared);
    const std::string expected =
        kHead + "\t\t<Piece NumberOfPoints=\"4\" NumberOfCells=\"1\">\n" + kTextTetraBody +
        "\t\t\t<PointData>\n"
        "\t\t\t\t<DataArray Name=\"f\" type=\"Float32\" format=\"Appended\" "
        "NumberOfComponents=\"1\" offset=\"0\"/>\n"
        "\t\t\t</PointData>\n"
        "\t\t\t<CellData>\n"
        "\t\t\t\t<DataArray Name=\"f\" type=\"Float32\" format=\"Appended\" "
        "NumberOfComponents=\"1\" offset=\"16\"/>\n"
        "\t\t\t</CellData>\n"
        "\t\t</Piece>\n"
        "\t</UnstructuredGrid>\n"
        "\t<AppendedData encoding=\"raw\">_" +
        le64(8) + leBytes(values) + le64(8) + leBytes(values) + "</AppendedData>\n" + kTail;
    EXPECT_EQ(vtu({p}), expected);
    // The same two values are judged by section: too few for four points is an error, one too many
    // for the single cell just a warning.
    expectVerdict("out.vtu", 1,
                  {PIECE0_ERROR "PointData, array \"f\": holds 2 values; NumberOfPoints 4 need 4",
                   // Readers read the first value of the cell array.
                   "out.vtu: warning: piece 0, CellData, array \"f\": holds 2 values; "
                   "NumberOfCells 1 need 1; readers read the first 1 and leave the rest unused"});
}

// Offsets run on through the whole file instead of starting again in each piece. The first piece
// fills 169 bytes and the second piece's mesh is text, so its one appended array is at 169.
TEST_F(GridWriter, SecondPieceContinuesTheOffsets) {
    const std::vector<int32_t> cellIds = {7};
    GqPiece* first = appendedTetra();
    GqPiece* second = textTetra();
    // Changes just the count written in the Piece line; the points array still holds its 12
    // values. Three points need 9, and point id 3 then lies outside 0..2, which accounts for two
    // of the checker's lines.
    setPieceNrPoints(second, 3);
    addPieceCellResultDataArray(second, appended(cellIds, GQ_DATA_TYPE_INT32, "id", 1));
    const std::string file = vtu({first, second});
    const std::string secondPiece =
        "\t\t<Piece NumberOfPoints=\"3\" NumberOfCells=\"1\">\n" + kTextTetraBody +
        "\t\t\t<PointData/>\n"
        "\t\t\t<CellData Scalars=\"id\">\n"
        "\t\t\t\t<DataArray Name=\"id\" type=\"Int32\" format=\"Appended\" "
        "NumberOfComponents=\"1\" offset=\"169\"/>\n"
        "\t\t\t</CellData>\n"
        "\t\t</Piece>\n"
        "\t</UnstructuredGrid>\n"
        "\t<AppendedData encoding=\"raw\">_" +
        le64(96) + leBytes(points_) + le64(32) + leBytes(connectivity_) + le64(8) +
        leBytes(offsets_) + le64(1) + leBytes(types_) + le64(4) + leBytes(cellIds) +
        "</AppendedData>\n" + kTail;
    // The sizes are unsigned: were the file shorter than the expected ending, the difference below
    // would wrap around and substr would throw, so the test stops here first.
    ASSERT_GT(file.size(), secondPiece.size());
    EXPECT_EQ(file.substr(file.size() - secondPiece.size()), secondPiece);
    // The 2 stands for the two tabs that indent the line: the first piece follows the head
    // directly.
    EXPECT_EQ(file.find("<Piece"), kHead.size() + 2);
    // The second piece has 3 points for a tetrahedron's 4.
    expectVerdict("out.vtu", 1,
                  {"out.vtu: warning: piece 1, Points, array \"points\": holds 12 values; "
                   "NumberOfPoints 3 x 3 components need 9; readers read the first 9 and leave "
                   "the rest unused",
                   "out.vtu: error: piece 1, Cells, array \"connectivity\", index 3: point id 3 "
                   "is outside 0..2 (NumberOfPoints 3); 1 id in all",
                   "out.vtu: warning: piece 1, CellData, array \"id\": this piece has this "
                   "array, piece 0 has none; readers take the arrays of piece 0 and leave it out"});
}

TEST_F(GridWriter, BigEndianTextFileDiffersOnlyInItsByteOrder) {
    GqPiece* p = textTetra();
    std::string little = vtu({p}, GQ_BYTE_ORDER_LITTLE_ENDIAN);
    const std::string big = vtu({p}, GQ_BYTE_ORDER_BIG_ENDIAN);
    // 12 is the length of "LittleEndian". The first match is the one in the header, and the
    // replacement is shorter, so the text after it moves up by three characters.
    little.replace(little.find("LittleEndian"), 12, "BigEndian");
    EXPECT_EQ(big, little);
    expectVerdict("out.vtu", 0, {});
}

TEST_F(GridWriter, BigEndianAppendedCountsAndValuesAreSwapped) {
    // 0x0102 has two different bytes, so a missed swap shows: big-endian it is stored as 01 02,
    // little-endian as 02 01. On a little-endian host, swapping in place would leave 0x0201 in
    // this vector, which is why it is looked at again after the write.
    const std::vector<int16_t> shorts = {0x0102, -2};
    GqPiece* p = appendedTetra();
    addPiecePointResultDataArray(p, appended(shorts, GQ_DATA_TYPE_INT16, "s"));
    const std::string file = vtu({p}, GQ_BYTE_ORDER_BIG_ENDIAN);
    const std::string block = "<AppendedData encoding=\"raw\">_" + be64(96) + beBytes(points_) +
                              be64(32) + beBytes(connectivity_) + be64(8) + beBytes(offsets_) +
                              be64(1) + beBytes(types_) + be64(4) + beBytes(shorts) +
                              "</AppendedData>\n" + kTail;
    ASSERT_GT(file.size(), block.size());
    EXPECT_EQ(file.substr(file.size() - block.size()), block);
    // 92 is the length of the header line with its newline. The block at the end and this line are
    // compared, not the elements between them.
    EXPECT_EQ(file.substr(0, 92),
              "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"BigEndian\" "
              "header_type=\"UInt64\">\n");
    // The host's values are read, never changed.
    EXPECT_EQ(shorts[0], 0x0102);
    // Read in the file's byte order, the block holds the mesh as given.
    expectVerdict("out.vtu", 1, {PIECE0_ERROR "PointData, array \"s\": holds 2 values; NumberOfPoints 4 need 4"});
}

TEST_F(GridWriter, CountsAreWrittenAsSetAndBuffersAreReadAtEachWrite) {
    std::vector<uint8_t> types = {10};
    // The counts are not derived from the arrays. UINT64_MAX would come out as -1 if it were
    // printed as a signed number. The points are passed without a component count, so they are
    // written with 1.
    GqPiece* p = piece(UINT64_MAX, 12345, text(points_, GQ_DATA_TYPE_FLOAT64),
                       text(connectivity_, GQ_DATA_TYPE_INT64), text(offsets_, GQ_DATA_TYPE_INT64),
                       appended(types, GQ_DATA_TYPE_UINT8));
    const std::string before = vtu({p});
    types[0] = 12;
    const std::string after = vtu({p});
    EXPECT_NE(before.find("<Piece NumberOfPoints=\"18446744073709551615\" "
                          "NumberOfCells=\"12345\">"),
              std::string::npos);
    ASSERT_EQ(before.size(), after.size());
    // The types array is the one appended array here and holds one byte, so that byte is the last
    // before the closing element. Changing the buffer from 10 to 12 between the writes must change
    // it, and nothing ahead of it.
    const auto at = before.find("</AppendedData>") - 1;
    EXPECT_EQ(before[at], 10);
    EXPECT_EQ(after[at], 12);
    EXPECT_EQ(before.substr(0, at), after.substr(0, at));
    expectVerdict("out.vtu", 1,
                  {PIECE0_ERROR "Points, array \"points\": NumberOfComponents is 1; points need 3",
                   PIECE0_ERROR "Points, array \"points\": holds 12 values; NumberOfPoints "
                     "18446744073709551615 need 18446744073709551615",
                   PIECE0_ERROR "Cells, array \"offsets\": holds 1 value; NumberOfCells 12345 need 12345",
                   PIECE0_ERROR "Cells, array \"types\": holds 1 value; NumberOfCells 12345 need 12345"});
}

}  // namespace
