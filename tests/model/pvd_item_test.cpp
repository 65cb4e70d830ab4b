// SPDX-License-Identifier: BSD-3-Clause
// Collection items made through the C interface, inspected through the record.
#include "model/pvd_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gridquill.h"
#include "support/last_error.h"

using gridquill::testing::lastError;

namespace {

// Makes collection items through the C interface and compares the record's fields with the
// arguments. This made-up address is only compared, never dereferenced: a handle that still equals
// it after a failed create was not written to.
GqPvdItem* const kUntouched = reinterpret_cast<GqPvdItem*>(0x5eed);

TEST(PvdItem, StoresValuesAsGiven) {
    struct Case {
        float timestep;
        int32_t part;
        const char* file;
    };
    const Case cases[] = {
        {0.5f, 0, "a.vtu"},
        {-1.25f, -7, ""},
        {1e-7f, INT32_MIN, "dir with spaces/&<>\"'.vtu"},
        {-0.0f, INT32_MAX, "\xff\xfe"},
    };
    // Markup characters, an empty name and bytes that are not UTF-8 must all be stored unchanged,
    // with no escaping or rejection at this stage.
    for (const Case& c : cases) {
        GqPvdItem* item = nullptr;
        ASSERT_TRUE(createPvdItem(c.timestep, c.part, c.file, &item)) << lastError();
        EXPECT_EQ(item->part, c.part);
        // Compares bits, because == would accept 0.0f for -0.0f.
        EXPECT_EQ(std::memcmp(&item->timestep, &c.timestep, sizeof(float)), 0) << c.timestep;
        EXPECT_EQ(item->file, c.file);
        EXPECT_TRUE(deletePvdItem(item));
    }
}

TEST(PvdItem, FileNameIsCopied) {
    char name[] = "step-0001.vtu";
    GqPvdItem* item = nullptr;
    ASSERT_TRUE(createPvdItem(1.0f, 1, name, &item));
    // Wiping the caller's buffer would show through if the item kept only the pointer.
    std::memset(name, 0, sizeof name);
    EXPECT_EQ(item->file, "step-0001.vtu");
    deletePvdItem(item);
}

TEST(PvdItem, NullArgumentsFailInOrderAndLeaveTheHandle) {
    GqPvdItem* item = kUntouched;
    // With both pointers null, the file name is reported first.
    EXPECT_FALSE(createPvdItem(0, 0, nullptr, nullptr));
    EXPECT_EQ(lastError(), "createPvdItem: Null file name is given");
    EXPECT_FALSE(createPvdItem(0, 0, nullptr, &item));
    EXPECT_EQ(lastError(), "createPvdItem: Null file name is given");
    EXPECT_FALSE(createPvdItem(0, 0, "a", nullptr));
    EXPECT_EQ(lastError(), "createPvdItem: item pointer is null");
    EXPECT_EQ(item, kUntouched);
}

}  // namespace
