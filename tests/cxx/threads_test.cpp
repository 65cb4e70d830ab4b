// SPDX-License-Identifier: BSD-3-Clause
// gridquill::setThreads: each scope keeps its own setting and hands back the
// one it replaced, a thread's default stays with its thread, and a check
// answers the same on one thread as on several.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "gridquill.hpp"

namespace gq = gridquill;
using gq::ThreadScope;

namespace {

// Calls setThreads with a new value and reads the scope's previous one from what it returns, 0
// meaning none was set. The settings outlive a test, so each test ends by putting back 0, which
// the next one's opening assertion relies on. The last test runs one check under two settings and
// expects the same problem from both.
TEST(CxxThreads, EachScopeHandsBackTheSettingItReplaced) {
    ASSERT_EQ(gq::setThreads(3), 0u);
    EXPECT_EQ(gq::setThreads(100), 3u);
    EXPECT_EQ(gq::setThreads(5, ThreadScope::ThreadDefault), 0u) << "the process's setting leaked";
    EXPECT_EQ(gq::setThreads(0), 64u) << "more than 64 count as 64";
    EXPECT_EQ(gq::setThreads(0, ThreadScope::ThreadDefault), 5u);
    EXPECT_EQ(gq::setThreads(0), 0u);
}

TEST(CxxThreads, AThreadsDefaultStaysWithIt) {
    ASSERT_EQ(gq::setThreads(2, ThreadScope::ThreadDefault), 0u);
    // 99 is a value no call here returns, so a result that was never assigned shows up.
    std::uint32_t seen = 99, process = 99;
    std::thread other([&] {
        seen = gq::setThreads(7, ThreadScope::ThreadDefault);
        process = gq::setThreads(4);
    });
    // The join makes the other thread's writes to seen and process visible before they are read.
    other.join();
    EXPECT_EQ(seen, 0u) << "another thread's default";
    EXPECT_EQ(process, 0u);
    EXPECT_EQ(gq::setThreads(0, ThreadScope::ThreadDefault), 2u);
    EXPECT_EQ(gq::setThreads(0), 4u) << "the process's setting is every thread's";
}

// Large enough to be split between threads.
TEST(CxxThreads, OneThreadAndSeveralFindTheSameFault) {
    const std::uint64_t nrPoints = std::uint64_t{1} << 19;
    std::vector<double> points(3 * nrPoints);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<double>(i % 97);
    // With 1572864 values, bad is 1572859, the second coordinate of point 524286, the last but
    // one.
    const std::size_t bad = points.size() - 5;
    points[bad] = std::numeric_limits<double>::quiet_NaN();
    // One valid tetrahedron on the first four points, so the NaN is the only error to find.
    const std::vector<std::int64_t> connectivity{0, 1, 2, 3};
    const std::vector<std::int64_t> offsets{4};
    const std::vector<std::uint8_t> types{10};
    const gq::Mesh mesh{points, connectivity, offsets, types};
    for (const std::uint32_t threads : {1u, 4u}) {
        gq::setThreads(threads);
        const gq::Report report = gq::check(mesh);
        ASSERT_EQ(report.errors(), 1u) << threads << " threads";
        const gq::Problem& problem = report.problems.front();
        EXPECT_EQ(problem.array, "points") << threads << " threads";
        ASSERT_TRUE(problem.index.has_value());
        EXPECT_EQ(*problem.index, bad / 3) << threads << " threads";
    }
    gq::setThreads(0);
}

}  // namespace
