// SPDX-License-Identifier: BSD-3-Clause
// GQHL_CELLS_UNCHANGED: what a thread trusts of cells it checked before,
// and what it checks again. Each case runs on a thread of its own, whose
// memory of checked cells starts empty.
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace {

std::string lastError() {
    const char* message = nullptr;
    return gqhlGetLastErrorMessage(&message) ? message : "";
}

// Two tetrahedra over five points; every buffer its own.
struct Tetras {
    std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    std::vector<std::int64_t> ids = {0, 1, 2, 3, 1, 2, 3, 4};
    std::vector<std::int64_t> ends = {4, 8};
    std::vector<std::uint8_t> kinds = {10, 10};
    GqhlMesh mesh{};
    Tetras() { point(); }
    // The views again, after a buffer has moved.
    void point() {
        mesh.nrPoints = 5;
        mesh.nrCells = 2;
        mesh.points = {xyz.data(), xyz.size(), GQ_DATA_TYPE_FLOAT64, 0};
        mesh.connectivity = {ids.data(), ids.size(), GQ_DATA_TYPE_INT64, 0};
        mesh.offsets = {ends.data(), ends.size(), GQ_DATA_TYPE_INT64, 0};
        mesh.types = {kinds.data(), kinds.size(), GQ_DATA_TYPE_UINT8, 0};
    }
};

const GqhlWriteOptions unchanged{GQHL_FORMAT_APPENDED | GQHL_CELLS_UNCHANGED,
                                 GQ_BYTE_ORDER_LITTLE_ENDIAN};

template <class F>
void onItsOwnThread(F&& f) {
    std::thread t(std::forward<F>(f));
    t.join();
}

}  // namespace

// After one write that passed, the host changes something and says the
// cells are unchanged: what the second write refuses (or takes unread).
TEST(HlCellsUnchanged, TrustedOnlyWherePointersAndCountsAreTheSame) {
    struct Case {
        const char* what;
        std::function<void(Tetras&)> change;
        const char* refusal;  // "" where the second write is taken
    };
    const char* outside =
        "gqhlCheckForWrite: piece 0, Cells, array \"connectivity\", index 7: point id 9 is "
        "outside 0..4 (NumberOfPoints 5); 1 id in all";
    const std::vector<Case> cases = {
        {"nothing", [](Tetras&) {}, ""},
        // The lie that is not caught: the same buffer, other values.
        {"an id changed in place", [](Tetras& t) { t.ids[7] = 9; }, ""},
        {"a type changed in place", [](Tetras& t) { t.kinds[1] = 99; }, ""},
        {"an id changed in a new buffer",
         [](Tetras& t) {
             std::vector<std::int64_t> moved = t.ids;
             moved[7] = 9;
             t.ids.swap(moved);
             t.point();
         },
         outside},
        {"one point fewer",
         [](Tetras& t) {
             t.mesh.nrPoints = 4;
             t.mesh.points.size = 12;
         },
         "gqhlCheckForWrite: piece 0, Cells, array \"connectivity\", index 7: point id 4 is "
         "outside 0..3 (NumberOfPoints 4); 1 id in all"},
        {"one id fewer", [](Tetras& t) { t.mesh.connectivity.size = 7; },
         "gqhlCheckForWrite: piece 0, Cells, array \"offsets\", index 1: the last offset is 8; "
         "connectivity holds 7 values"},
        // Points and fields are always checked.
        {"a point not finite", [](Tetras& t) { t.xyz[4] = std::nan(""); },
         "gqhlCheckForWrite: piece 0, Points, array \"points\", index 1: coordinate nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onItsOwnThread([&] {
            Tetras t;
            ASSERT_TRUE(gqhlCheckForWrite(&t.mesh, 1, &unchanged)) << lastError();
            c.change(t);
            const bool taken = gqhlCheckForWrite(&t.mesh, 1, &unchanged);
            EXPECT_EQ(taken, *c.refusal == '\0') << lastError();
            if (!taken) {
                EXPECT_EQ(lastError().rfind(c.refusal, 0), 0u) << lastError();
            }
            // Without the flag, and in the full check, nothing is trusted.
            GqhlReport* report = nullptr;
            ASSERT_TRUE(gqhlCheck(&t.mesh, 1, &unchanged, &report));
            const bool clean = gqhlReportCount(report, GQHL_SEVERITY_ERROR) == 0;
            gqhlReportFree(report);
            const bool plain = gqhlCheckForWrite(&t.mesh, 1, nullptr);
            EXPECT_EQ(plain, clean);
            if (std::string(c.what).find("in place") != std::string::npos) {
                EXPECT_FALSE(plain);
            }
        });
    }
}

TEST(HlCellsUnchanged, NothingIsTrustedThatNoCheckOfTheThreadTook) {
    onItsOwnThread([] {
        Tetras t;
        t.ids[7] = 9;
        // First sight, under the flag: checked in full.
        EXPECT_FALSE(gqhlCheckForWrite(&t.mesh, 1, &unchanged));
        // A refused mesh is not remembered.
        EXPECT_FALSE(gqhlCheckForWrite(&t.mesh, 1, &unchanged));
        t.ids[7] = 4;
        EXPECT_TRUE(gqhlCheckForWrite(&t.mesh, 1, &unchanged)) << lastError();
        // Another thread trusts nothing this one took.
        t.ids[7] = 9;
        onItsOwnThread([&] { EXPECT_FALSE(gqhlCheckForWrite(&t.mesh, 1, &unchanged)); });
        EXPECT_TRUE(gqhlCheckForWrite(&t.mesh, 1, &unchanged));
    });
}

TEST(HlCellsUnchanged, TheFlagChangesNoByteAndUnknownFlagsAreRefused) {
    onItsOwnThread([] {
        Tetras t;
        gridquill::testing::ScratchDir dir;
        std::string previous;
        for (const std::int32_t format : {GQHL_FORMAT_APPENDED, GQHL_FORMAT_TEXT}) {
            const GqhlWriteOptions plain{format, GQ_BYTE_ORDER_BIG_ENDIAN};
            const GqhlWriteOptions flagged{format | GQHL_CELLS_UNCHANGED,
                                           GQ_BYTE_ORDER_BIG_ENDIAN};
            ASSERT_TRUE(gqhlWriteVtu(dir.file("plain.vtu").c_str(), &t.mesh, 1, &plain));
            ASSERT_TRUE(gqhlWriteVtu(dir.file("first.vtu").c_str(), &t.mesh, 1, &flagged));
            ASSERT_TRUE(gqhlWriteVtu(dir.file("again.vtu").c_str(), &t.mesh, 1, &flagged));
            const std::string bytes = gridquill::testing::readFile(dir.file("plain.vtu"));
            EXPECT_NE(bytes, previous);  // the format is taken apart from the flag
            previous = bytes;
            EXPECT_EQ(gridquill::testing::readFile(dir.file("first.vtu")), bytes);
            EXPECT_EQ(gridquill::testing::readFile(dir.file("again.vtu")), bytes);
        }
        for (const std::int32_t format : {0x200, GQHL_CELLS_UNCHANGED | 2, -1}) {
            const GqhlWriteOptions odd{format, GQ_BYTE_ORDER_LITTLE_ENDIAN};
            EXPECT_FALSE(gqhlWriteVtu(dir.file("odd.vtu").c_str(), &t.mesh, 1, &odd));
            EXPECT_EQ(lastError(), "gqhlWriteVtu: unknown format " + std::to_string(format));
        }
    });
}

// A series of two parts whose cells stay: each part is remembered, and a
// part whose buffer moves is checked again.
TEST(HlCellsUnchanged, ASeriesOfPartsTrustsEachPartsOwnCells) {
    onItsOwnThread([] {
        gridquill::testing::ScratchDir dir;
        GqhlSeries* series = nullptr;
        ASSERT_TRUE(gqhlSeriesCreate(dir.file("run.pvd").c_str(), &unchanged, &series))
            << lastError();
        std::vector<Tetras> parts(2);
        std::vector<GqhlMesh> meshes = {parts[0].mesh, parts[1].mesh};
        EXPECT_TRUE(gqhlSeriesWrite(series, 0.0, meshes.data(), nullptr, 2))
            << gqhlSeriesErrorMessage(series);
        parts[1].ids[7] = 9;  // in place: trusted
        EXPECT_TRUE(gqhlSeriesWrite(series, 1.0, meshes.data(), nullptr, 2))
            << gqhlSeriesErrorMessage(series);
        std::vector<std::int64_t> moved = parts[0].ids;
        moved[0] = -1;
        meshes[0].connectivity.data = moved.data();
        EXPECT_FALSE(gqhlSeriesWrite(series, 2.0, meshes.data(), nullptr, 2));
        EXPECT_NE(std::string(gqhlSeriesErrorMessage(series)).find("point id -1 is outside"),
                  std::string::npos)
            << gqhlSeriesErrorMessage(series);
        EXPECT_TRUE(gqhlSeriesClose(series));
    });
}
