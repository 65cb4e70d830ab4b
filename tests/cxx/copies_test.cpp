// SPDX-License-Identifier: BSD-3-Clause
// What the C++ interface costs beyond the C calls: an appended array hands
// the library the host's own buffer (values changed after the array was
// made are the values written), and a write through the interface makes
// exactly the heap requests of the same C calls, the core's for records
// and the high-level library's for the one-call write (on Windows one
// more, the file name in the ANSI code page). The heap of this binary is the counting
// one of the out-of-memory tests, which sees the library's requests too.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../reliability/failing_heap.h"
#include "c_reference.h"
#include "gridquill.hpp"
#include "hexahedra.h"
#include "support/files.h"

namespace gq = gridquill;
namespace heap = gridquill::testing::heap;
using gq::Attribute;
using gq::testing::CPiece;
using gq::testing::CWriter;
using gq::testing::Hexahedra;
using gq::testing::readFile;
using gq::testing::ScratchDir;

namespace {

#if defined(_WIN32)
// The one request of the interface's own on Windows: the file name in the
// ANSI code page, a string longer than a short one holds (the scratch
// directory's names are).
constexpr std::uint64_t kFileNameRequests = 1;
#else
constexpr std::uint64_t kFileNameRequests = 0;
#endif

// The heap requests of the second of two runs of call, after whatever the
// first call of a thread or a process sets up once.
std::uint64_t requestsOf(const std::function<void()>& call) {
    call();
    heap::arm(std::numeric_limits<std::uint64_t>::max(), heap::Failure::Once);
    call();
    return heap::disarm().requests;
}

TEST(Copies, AppendedArraysReadTheHostsOwnBuffer) {
    Hexahedra hex;
    std::vector<double> moved = hex.temperature;
    const double* movedBuffer = moved.data();
    gq::Piece piece(12, 2);
    piece.setPoints(gq::DataArray::appended(hex.points, "points"))
        .setConnectivity(
            gq::DataArray::appended(gq::ArrayView(hex.connectivity.data(), 16), "connectivity"))
        .setOffsets(gq::DataArray::appended(hex.offsets, "offsets"))
        .setTypes(gq::DataArray::appended(hex.types, "types"));
    gq::DataArray t = gq::DataArray::appended(std::move(moved), "T", Attribute::Scalars);
    EXPECT_EQ(t.values().data(), movedBuffer);  // moved in, not copied
    piece.addPointData(std::move(t))
        .addPointData(gq::DataArray::appended(hex.velocity, "U", Attribute::Vectors))
        .addCellData(gq::DataArray::appended(hex.id, "id", Attribute::Scalars));

    // Changed after the arrays were made: the file has the new values.
    hex.points[11] = {7.0, 8.0, 9.0};
    hex.connectivity[15] = 3;
    hex.offsets[1] = 15;
    hex.types[1] = 10;
    hex.velocity[0] = {-1.0f, -2.0f, -3.0f};
    hex.id[1] = 42;
    ScratchDir dir;
    gq::writeVtu(dir.path() / "cxx.vtu", piece);
    ASSERT_TRUE(gq::testing::writeThroughC(dir.file("c.vtu"), {hex.c(true)}));
    EXPECT_EQ(readFile(dir.file("cxx.vtu")), readFile(dir.file("c.vtu")));
}

// The piece of Hexahedra::c(), built through the interface.
gq::Piece layerPiece(const Hexahedra& hex, gq::Format format) {
    const auto array = [format](gq::ArrayView values, gq::Name name, Attribute attribute) {
        return format == gq::Format::Text ? gq::DataArray::text(values, name, attribute)
                                          : gq::DataArray::appended(values, name, attribute);
    };
    gq::Piece piece(12, 2);
    piece.setPoints(array(hex.points, "points", Attribute::None))
        .setConnectivity(array(hex.connectivity, "connectivity", Attribute::None))
        .setOffsets(array(hex.offsets, "offsets", Attribute::None))
        .setTypes(array(hex.types, "types", Attribute::None))
        .addPointData(array(hex.temperature, "T", Attribute::Scalars))
        .addPointData(array(hex.velocity, "U", Attribute::Vectors))
        .addCellData(array(hex.id, "id", Attribute::Scalars));
    return piece;
}

TEST(Copies, AWriteMakesTheHeapRequestsOfTheCCallsAndNoMore) {
    const Hexahedra hex;
    ScratchDir dir;
    const std::vector<std::string> files = {dir.file("c-1.vtu"), dir.file("x-1.vtu"),
                                            dir.file("c-2.vtu"), dir.file("x-2.vtu")};
    const std::filesystem::path cxxFile = files[1], cxxPieces = files[3];
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(appended ? "appended" : "text");
        const gq::WriteOptions options{appended ? gq::Format::Appended : gq::Format::Text};
        const CPiece described = hex.c(appended);
        const gq::Mesh mesh = hex.mesh();

        // The one-call write against the same call of the high-level
        // library from C.
        const std::uint64_t c = requestsOf([&] {
            const GqhlField pointFields[] = {
                {"T", {hex.temperature.data(), 12, GQ_DATA_TYPE_FLOAT64, 1},
                 GQ_DATA_ATTRIBUTE_SCALARS, 0},
                {"U", {hex.velocity.data(), 36, GQ_DATA_TYPE_FLOAT32, 3},
                 GQ_DATA_ATTRIBUTE_VECTORS, 0}};
            const GqhlField cellFields[] = {
                {"id", {hex.id.data(), 2, GQ_DATA_TYPE_INT32, 1}, GQ_DATA_ATTRIBUTE_SCALARS, 0}};
            const GqhlMesh hlMesh{12,
                                  2,
                                  {hex.points.data(), 36, GQ_DATA_TYPE_FLOAT64, 3},
                                  {hex.connectivity.data(), 16, GQ_DATA_TYPE_INT64, 1},
                                  {hex.offsets.data(), 2, GQ_DATA_TYPE_INT64, 1},
                                  {hex.types, 2, GQ_DATA_TYPE_UINT8, 1},
                                  pointFields,
                                  2,
                                  cellFields,
                                  1};
            const GqhlWriteOptions hlOptions{appended ? GQHL_FORMAT_APPENDED : GQHL_FORMAT_TEXT,
                                             GQ_BYTE_ORDER_LITTLE_ENDIAN};
            ASSERT_TRUE(gqhlWriteVtu(files[0].c_str(), &hlMesh, 1, &hlOptions));
        });
        const std::uint64_t cxx = requestsOf([&] {
            gq::writeVtu(cxxFile, mesh,
                         {{"T", hex.temperature, Attribute::Scalars},
                          {"U", hex.velocity, Attribute::Vectors}},
                         {{"id", hex.id, Attribute::Scalars}}, options);
        });
#if !defined(_WIN32)
        // A DLL keeps its own heap: on Windows the high-level library's
        // requests are not seen here, on either side.
        EXPECT_GT(c, 0u);
#endif
        EXPECT_EQ(cxx, c + kFileNameRequests);
        EXPECT_EQ(readFile(files[1]), readFile(files[0]));

        // The write of pieces built beforehand, one and several.
        CWriter writer;
        ASSERT_TRUE(writer.add(described) && writer.add(described));
        std::vector<gq::Piece> pieces;
        for (int i = 0; i < 2; ++i) pieces.push_back(layerPiece(hex, options.format));
        const std::uint64_t cPieces =
            requestsOf([&] { ASSERT_TRUE(writer.write(files[2], GQ_BYTE_ORDER_BIG_ENDIAN)); });
        const std::uint64_t cxxRange =
            requestsOf([&] { gq::writeVtu(cxxPieces, pieces, gq::ByteOrder::BigEndian); });
        const std::uint64_t cxxList = requestsOf([&] {
            gq::writeVtu(cxxPieces, {&pieces[0], &pieces[1]}, gq::ByteOrder::BigEndian);
        });
        EXPECT_GT(cPieces, 0u);
        EXPECT_EQ(cxxRange, cPieces + kFileNameRequests);
        EXPECT_EQ(cxxList, cPieces + kFileNameRequests);
        EXPECT_EQ(readFile(files[3]), readFile(files[2]));
    }
}

TEST(Copies, ACollectionWriteMakesTheHeapRequestsOfTheCCall) {
    ScratchDir dir;
    const std::string cFile = dir.file("c.pvd");
    const std::filesystem::path cxxFile = dir.file("x.pvd");
    std::vector<gq::PvdItem> items;
    std::vector<GqPvdItem*> raw;
    for (int step = 0; step < 3; ++step) {
        items.emplace_back(0.5 * step, step % 2, "step-" + std::to_string(step) + ".vtu");
        raw.push_back(items.back().get());
    }
    const std::uint64_t c = requestsOf([&] {
        ASSERT_TRUE(
            writePvdFile(raw.data(), raw.size(), GQ_BYTE_ORDER_LITTLE_ENDIAN, cFile.c_str()));
    });
    const std::uint64_t cxx = requestsOf([&] { gq::writePvd(cxxFile, items); });
    EXPECT_GT(c, 0u);
    EXPECT_EQ(cxx, c + kFileNameRequests);
    EXPECT_EQ(readFile(dir.file("x.pvd")), readFile(cFile));
}

TEST(Copies, OnlyALongNameViewIsCopied) {
    // The one documented request of the interface's own: a name given as a
    // view of 256 bytes or more, which needs a NUL at its end.
    const Hexahedra hex;
    const std::string longName(300, 'n');
    const std::string_view longView = longName;
    const std::string_view shortView = std::string_view(longName).substr(0, 255);
    const std::uint64_t byString =
        requestsOf([&] { (void)gq::DataArray::appended(hex.id, longName); });
    const std::uint64_t byLongView =
        requestsOf([&] { (void)gq::DataArray::appended(hex.id, longView); });
    const std::uint64_t byShortView =
        requestsOf([&] { (void)gq::DataArray::appended(hex.id, shortView); });
    EXPECT_EQ(byLongView, byString + 1);
    EXPECT_EQ(byShortView, byString);
}

}  // namespace
