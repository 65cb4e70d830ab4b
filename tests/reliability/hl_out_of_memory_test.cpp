// SPDX-License-Identifier: BSD-3-Clause
// Out of memory in the high-level library, as out_of_memory_test.cpp does it
// for the core: every call again and again with its first, second, third...
// heap request failing, until it needs fewer. A failing run returns false
// with a message, writes no file and no out-parameter, and gives back every
// block it took.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "failing_heap.h"
#include "gridquill_hl.h"
#include "support/files.h"
#include "support/last_error.h"

using namespace gridquill::testing;
using heap::Failure;

namespace {

std::string hlError() {
    const char* message = nullptr;
    return gqhlGetLastErrorMessage(&message) ? message : "<none>";
}

// Leaves long messages in both thread slots (the core's and this
// library's), so that their blocks are taken before a run is counted.
void provokeErrors() {
    provokeError();
    GqhlCellType info{};
    gqhlCellType(4000000000u, &info);
}

// Two hexahedra with a field of each section and a role.
struct Mesh {
    std::vector<double> xyz;
    std::vector<std::int64_t> ids = {0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10};
    std::vector<std::int64_t> ends = {8, 16};
    std::vector<std::uint8_t> kinds = {12, 12};
    std::vector<double> u = std::vector<double>(36, 0.25);
    std::vector<std::int32_t> cellIds = {100, 101};
    std::vector<GqhlField> pointFields, cellFields;
    GqhlMesh mesh{};

    Mesh() {
        for (int z = 0; z < 2; ++z) {
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    xyz.insert(xyz.end(), {double(x), double(y), double(z)});
                }
            }
        }
        pointFields.push_back({"a point field of a name long enough for the heap",
                               {u.data(), u.size(), GQ_DATA_TYPE_FLOAT64, 3},
                               GQ_DATA_ATTRIBUTE_VECTORS, 0});
        cellFields.push_back({"id", {cellIds.data(), 2, GQ_DATA_TYPE_INT32, 1}, 0, 0});
        mesh.nrPoints = 12;
        mesh.nrCells = 2;
        mesh.points = {xyz.data(), xyz.size(), GQ_DATA_TYPE_FLOAT64, 3};
        mesh.connectivity = {ids.data(), ids.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.offsets = {ends.data(), ends.size(), GQ_DATA_TYPE_INT64, 1};
        mesh.types = {kinds.data(), kinds.size(), GQ_DATA_TYPE_UINT8, 1};
        mesh.pointFields = pointFields.data();
        mesh.nrPointFields = 1;
        mesh.cellFields = cellFields.data();
        mesh.nrCellFields = 1;
    }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
};

// Runs `call` with request 1, 2, 3, ... failing (in `mode`) until a run
// makes fewer requests. after(result) looks at what the run left and frees
// what a successful one made.
void failEachRequest(const std::string& what, Failure mode, const std::function<bool()>& call,
                     const std::function<void(bool)>& after) {
    // One run unarmed first: the statics that the rules make once (the
    // role order) are then made, and count as no run's blocks.
    after(call());
    std::uint64_t injected = 0;
    for (std::uint64_t n = 1;; ++n) {
        SCOPED_TRACE(what + ", request " + std::to_string(n) +
                     (mode == Failure::Once ? " failing once" : " failing from then on"));
        provokeErrors();
        const std::int64_t start = heap::liveBlocks();
        heap::arm(n, mode);
        const bool result = call();
        const heap::Counts counts = heap::disarm();
        if (counts.failed != 0) ++injected;
        if (!result && counts.failed != 0) {
            const std::string message = hlError();
            EXPECT_TRUE(message.find("bad_alloc") != std::string::npos ||
                        message == "gqhl: out of memory while keeping an error message")
                << message;
        }
        after(result);
        provokeErrors();
        EXPECT_EQ(heap::liveBlocks(), start) << "blocks not given back after the run";
        if (::testing::Test::HasFailure()) return;
        if (counts.failed == 0) {
            EXPECT_TRUE(result) << hlError();
            std::printf("[ injected ] %s: %llu of %llu requests\n", what.c_str(),
                        static_cast<unsigned long long>(injected),
                        static_cast<unsigned long long>(counts.requests));
            EXPECT_GT(injected, 0u);
            return;
        }
    }
}

const Failure modes[] = {Failure::Once, Failure::FromThenOn};

TEST(HlOutOfMemory, TheOneCallWriteFailsWholeOrSucceeds) {
    for (const std::int32_t format : {GQHL_FORMAT_APPENDED, GQHL_FORMAT_TEXT}) {
        for (const Failure mode : modes) {
            Mesh mesh;
            ScratchDir dir;
            const std::string file = dir.file("a.vtu");
            const GqhlWriteOptions options{format, GQ_BYTE_ORDER_BIG_ENDIAN};
            failEachRequest(
                format == GQHL_FORMAT_TEXT ? "gqhlWriteVtu text" : "gqhlWriteVtu appended", mode,
                [&] { return gqhlWriteVtu(file.c_str(), &mesh.mesh, 1, &options); },
                [&](bool result) {
                    EXPECT_EQ(exists(file), result);
                    std::remove(file.c_str());
                });
        }
    }
}

TEST(HlOutOfMemory, ARefusalFailsWithSomeMessage) {
    for (const Failure mode : modes) {
        Mesh mesh;
        mesh.ids[5] = 99;
        ScratchDir dir;
        const std::string file = dir.file("a.vtu");
        // The refusal itself is a failure: the loop ends when a run makes
        // no failing request and is refused for the mesh's fault.
        failEachRequest(
            "gqhlWriteVtu refused", mode,
            [&] {
                // Read without a heap block: the heap is still armed here.
                const bool written = gqhlWriteVtu(file.c_str(), &mesh.mesh, 1, nullptr);
                const char* message = nullptr;
                gqhlGetLastErrorMessage(&message);
                return !written && message && std::strstr(message, "point id 99") != nullptr;
            },
            [&](bool) { EXPECT_FALSE(exists(file)); });
    }
}

TEST(HlOutOfMemory, TheCheckMakesItsReportOrNone) {
    for (const Failure mode : modes) {
        Mesh mesh;
        mesh.kinds[1] = 99;
        mesh.pointFields[0].name = "";
        GqhlReport* const untouched = reinterpret_cast<GqhlReport*>(0x1234);
        GqhlReport* report = untouched;
        failEachRequest(
            "gqhlCheck", mode, [&] { return gqhlCheck(&mesh.mesh, 1, nullptr, &report); },
            [&](bool result) {
                if (result) {
                    EXPECT_EQ(gqhlReportSize(report), 2u);
                    gqhlReportFree(report);
                } else {
                    EXPECT_EQ(report, untouched);
                }
                report = untouched;
            });
    }
}

// A step of two parts with request 1, 2, 3, ... failing: a failed step has
// the reason in its handle, lists only files that exist, and its series
// still closes with a .pvd of what it lists; nothing is kept after close.
TEST(HlOutOfMemory, ASeriesStepListsOnlyWhatItWrote) {
    for (const Failure mode : modes) {
        Mesh mesh;
        const GqhlMesh parts[] = {mesh.mesh, mesh.mesh};
        {
            // Unarmed first, so that what is made once per process counts
            // as no run's blocks.
            ScratchDir dir;
            GqhlSeries* series = nullptr;
            ASSERT_TRUE(gqhlSeriesCreate(dir.file("warm.pvd").c_str(), nullptr, &series));
            EXPECT_TRUE(gqhlSeriesWrite(series, 0.5, parts, nullptr, 2));
            EXPECT_TRUE(gqhlSeriesClose(series));
        }
        std::uint64_t injected = 0;
        for (std::uint64_t n = 1;; ++n) {
            SCOPED_TRACE("request " + std::to_string(n));
            ScratchDir dir;
            const std::string pvd = dir.file("flow.pvd");
            provokeErrors();
            const std::int64_t start = heap::liveBlocks();
            GqhlSeries* series = nullptr;
            ASSERT_TRUE(gqhlSeriesCreate(pvd.c_str(), nullptr, &series)) << hlError();
            heap::arm(n, mode);
            const bool written = gqhlSeriesWrite(series, 0.5, parts, nullptr, 2);
            const heap::Counts counts = heap::disarm();
            if (counts.failed != 0) ++injected;
            const uint64_t listed = gqhlSeriesSize(series);
            if (!written) {
                const std::string message = gqhlSeriesErrorMessage(series);
                EXPECT_NE(message.find("bad_alloc"), std::string::npos) << message;
            }
            for (uint64_t i = 0; i < listed; ++i) {
                const char* file = nullptr;
                ASSERT_TRUE(gqhlSeriesEntry(series, i, nullptr, nullptr, &file));
                EXPECT_TRUE(exists(dir.file(file))) << file;
            }
            const bool flushed = listed == 0 || gqhlSeriesFlush(series);
            EXPECT_TRUE(flushed) << gqhlSeriesErrorMessage(series);
            EXPECT_TRUE(gqhlSeriesClose(series)) << hlError();
            EXPECT_EQ(exists(pvd), listed != 0);
            provokeErrors();
            EXPECT_EQ(heap::liveBlocks(), start) << "blocks not given back";
            if (::testing::Test::HasFailure()) return;
            if (counts.failed == 0) {
                EXPECT_TRUE(written);
                EXPECT_EQ(listed, 2u);
                EXPECT_GT(injected, 0u);
                break;
            }
        }
    }
}

TEST(HlOutOfMemory, AResumeSucceedsOrLeavesTheCollectionAsItWas) {
    const std::string before =
        "<VTKFile type='Collection'><Collection>\n"
        "<DataSet timestep='0' part='0' file='flow-0000-0.vtu'/>\n"
        "<DataSet timestep='0.5' part='0' file='flow-0001-0.vtu'/>\n"
        "<DataSet timestep='1' part='0' file='flow-0002-0.vtu'/>\n"
        "</Collection></VTKFile>\n";
    const std::string after =
        "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\">\n\t<Collection>\n"
        "\t\t<DataSet timestep=\"0.000000\" part=\"0\" file=\"flow-0000-0.vtu\"/>\n"
        "\t\t<DataSet timestep=\"0.500000\" part=\"0\" file=\"flow-0001-0.vtu\"/>\n"
        "\t</Collection>\n</VTKFile>\n\n";
    for (const Failure mode : modes) {
        ScratchDir dir;
        const std::string pvd = dir.file("flow.pvd");
        writeFile(pvd, before);
        failEachRequest(
            "gqhlSeriesResume", mode,
            [&] {
                GqhlSeries* series = nullptr;
                return gqhlSeriesResume(pvd.c_str(), 1.0, nullptr, &series) &&
                       gqhlSeriesClose(series);
            },
            [&](bool result) {
                EXPECT_EQ(readFile(pvd), result ? after : before);
                writeFile(pvd, before);
            });
    }
}

}  // namespace
