// SPDX-License-Identifier: BSD-3-Clause
// Appended arrays whose byte counts come within 8 bytes of the top of 64
// bits: the 8-byte count that precedes them no longer fits, so the write
// must be refused before the host's buffer (here a few bytes) is read. A
// host can pass such a count by mistake, for instance a -1 converted to an
// unsigned size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gridquill.h"
#include "vtk/writer_fixture.h"

using namespace gridquill::testing;

namespace {

using AppendedLimits = WriterTest;

TEST_F(AppendedLimits, CountsNearTheTopOf64BitsAreRefusedUnread) {
    const std::vector<double> small = {1, 2};
    struct Case {
        const char* what;
        std::int32_t type;
        std::uint64_t count;
        bool afterAnother;  // behind a first appended array of 1 byte
    };
    const Case cases[] = {
        {"Int8, all ones", GQ_DATA_TYPE_INT8, UINT64_MAX, false},
        {"Int8, 8 bytes below the top", GQ_DATA_TYPE_INT8, UINT64_MAX - 7, false},
        {"Int16, 2 bytes below the top", GQ_DATA_TYPE_INT16, UINT64_MAX / 2, false},
        {"Int32, 4 bytes below the top", GQ_DATA_TYPE_INT32, UINT64_MAX / 4, false},
        {"Float64, 8 bytes below the top", GQ_DATA_TYPE_FLOAT64, UINT64_MAX / 8, false},
        {"Int8, count and offset just past the top", GQ_DATA_TYPE_INT8, UINT64_MAX - 16, true},
    };
    const std::vector<std::uint8_t> one = {5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GqPiece* p = piece(1, 1, text(small, GQ_DATA_TYPE_FLOAT64), text(small, GQ_DATA_TYPE_FLOAT64),
                           text(small, GQ_DATA_TYPE_FLOAT64), text(small, GQ_DATA_TYPE_FLOAT64));
        if (c.afterAnother) addPiecePointResultDataArray(p, appended(one, GQ_DATA_TYPE_UINT8));
        addPiecePointResultDataArray(p, borrow(small.data(), c.count, c.type, "huge"));
        EXPECT_EQ(vtu({p}),
                  "failed: AddDataArray: appended data is larger than 64-bit offsets can address");
        EXPECT_FALSE(exists(dir_.file("out.vtu")));
    }
}

}  // namespace
