// SPDX-License-Identifier: BSD-3-Clause
// The header's version macros against the project's version, which the
// build passes in (the same one that names the SONAME and the packages),
// and a GRIDQUILL_API of the host's own.
#define GRIDQUILL_API extern
#include <gridquill.h>

#include <gtest/gtest.h>

#include <string>

TEST(HeaderMacros, VersionEqualsTheProjectVersion) {
    EXPECT_EQ(GRIDQUILL_VERSION_MAJOR, GQ_TEST_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(GRIDQUILL_VERSION_MINOR, GQ_TEST_PROJECT_VERSION_MINOR);
    EXPECT_EQ(GRIDQUILL_VERSION_PATCH, GQ_TEST_PROJECT_VERSION_PATCH);
    EXPECT_STREQ(GRIDQUILL_VERSION_STRING, GQ_TEST_PROJECT_VERSION);
    EXPECT_EQ(GRIDQUILL_VERSION_NUMBER, GQ_TEST_PROJECT_VERSION_MAJOR * 1000000L +
                                            GQ_TEST_PROJECT_VERSION_MINOR * 1000L +
                                            GQ_TEST_PROJECT_VERSION_PATCH);
    EXPECT_EQ(std::to_string(GRIDQUILL_VERSION_MAJOR) + "." +
                  std::to_string(GRIDQUILL_VERSION_MINOR) + "." +
                  std::to_string(GRIDQUILL_VERSION_PATCH),
              GRIDQUILL_VERSION_STRING);
}

#define GQ_TEST_TEXT(x) #x
#define GQ_TEST_EXPANDED(x) GQ_TEST_TEXT(x)

TEST(HeaderMacros, ApiDefinedByTheHostIsKept) {
    EXPECT_STREQ(GQ_TEST_EXPANDED(GRIDQUILL_API), "extern");
    // Declared through the host's definition, the functions still link.
    EXPECT_FALSE(hasErrorOccurred());
}

#if GRIDQUILL_VERSION_NUMBER < 2000
#error "GRIDQUILL_VERSION_NUMBER does not work in #if"
#endif
