// SPDX-License-Identifier: BSD-3-Clause
// gridquill-check's reading of a file that another process changes while
// it is checked: a mapped file cut short raises SIGBUS at the first page
// past its new end, which must end that file's check, not the program.
// Also the search of the end in blocks, and the names of the writer's
// temporaries as --stale reads them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../../tools/gridquill-check/check_file.h"
#include "../../../tools/gridquill-check/file_bytes.h"
#include "../../../tools/gridquill-check/stale.h"
#include "../../../tools/gridquill-check/xml_document.h"
#include "file/output_file.h"

namespace {

using gridquill::check::Checked;
using gridquill::check::FileBytes;
using gridquill::check::Report;

// A grid of `points` points (all at 0) in a raw appended block, no cells.
std::string document(std::size_t points) {
    const std::string values(points * 24, '\0');
    std::string n(8, '\0');
    const std::uint64_t bytes = values.size();
    for (int i = 0; i < 8; ++i) n[i] = static_cast<char>(bytes >> (8 * i));
    return "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
           "header_type=\"UInt64\">\n<UnstructuredGrid>\n<Piece NumberOfPoints=\"" +
           std::to_string(points) +
           "\" NumberOfCells=\"0\">\n<Points>\n<DataArray type=\"Float64\" "
           "NumberOfComponents=\"3\" format=\"appended\" offset=\"0\"/>\n</Points>\n"
           // Readers fail on a piece without its Cells element, even of no cells.
           "<Cells>\n<DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\"/>\n"
           "<DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\"/>\n"
           "<DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\"/>\n</Cells>\n"
           "</Piece>\n</UnstructuredGrid>\n<AppendedData encoding=\"raw\">\n_" +
           n + values + "\n</AppendedData>\n</VTKFile>\n";
}

class ChangedFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/gridquill-check-reading-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
        write(document(40000));
    }
    void TearDown() override { std::remove(path_.c_str()); }

    void write(const std::string& bytes) {
        FILE* f = std::fopen(path_.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
    }

    std::string path_;
};

TEST_F(ChangedFile, UntouchedFileIsCheckedClean) {
    FileBytes bytes(path_);
    ASSERT_EQ(bytes.error(), "");
    EXPECT_TRUE(bytes.mapped());
    Report report;
    Checked checked;
    gridquill::check::checkBytes(path_, bytes, report, checked);
    EXPECT_FALSE(bytes.changed());
    EXPECT_EQ(report.errors(), 0u);
    EXPECT_EQ(report.unreadableFiles(), 0u);
}

// Cut short after mapping, at the start, inside a page and at a page's end
// (the closing tags the parser searches from the end are gone each time),
// and rewritten in place at the same size.
TEST_F(ChangedFile, ChangeWhileCheckedIsSeen) {
    struct Case {
        const char* what;
        long long cutTo;  // -1: rewritten in place
    };
    for (const Case& c : {Case{"cut to nothing", 0}, Case{"cut inside a page", 5000},
                          Case{"cut at a page", 65536}, Case{"rewritten", -1}}) {
        SCOPED_TRACE(c.what);
        write(document(40000));
        for (const bool mapping : {true, false}) {
            SCOPED_TRACE(mapping ? "mapped" : "read");
            ::setenv("GRIDQUILL_CHECK_NO_MMAP", mapping ? "0" : "1", 1);
            FileBytes bytes(path_);
            ASSERT_EQ(bytes.error(), "");
            ASSERT_EQ(bytes.mapped(), mapping);
            ASSERT_FALSE(bytes.changed());
            if (c.cutTo >= 0) {
                ASSERT_EQ(::truncate(path_.c_str(), c.cutTo), 0);
            } else {
                // A later modification time, as another writer leaves it.
                struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
            }
            Report report;
            Checked checked;
            gridquill::check::checkBytes(path_, bytes, report, checked);
            EXPECT_TRUE(bytes.changed());
            write(document(40000));
        }
        ::unsetenv("GRIDQUILL_CHECK_NO_MMAP");
    }
}

// The pages of a range brought in at once, by the kernel's call or by the
// fallback advice, and nothing for a file read into memory or a range
// outside the mapping. On a file cut short neither call raises SIGBUS, and
// the check ahead of which they run still sees the change.
TEST_F(ChangedFile, PrefaultTakesEachWayAndSurvivesACut) {
    using gridquill::check::Prefault;
    struct Case {
        const char* what;
        const char* noMmap;
        const char* noPopulate;
        Prefault expected;
    };
    for (const Case& c : {Case{"populated", "0", "0", Prefault::Populated},
                          Case{"advised", "0", "1", Prefault::Advised},
                          Case{"read", "1", "0", Prefault::Nothing}}) {
        SCOPED_TRACE(c.what);
        write(document(40000));
        ::setenv("GRIDQUILL_CHECK_NO_MMAP", c.noMmap, 1);
        ::setenv("GRIDQUILL_CHECK_NO_POPULATE", c.noPopulate, 1);
        FileBytes bytes(path_);
        ASSERT_EQ(bytes.error(), "");
        // An unaligned start inside the values, to the end of the file.
        const char* inside = bytes.data() + 4097;
        EXPECT_EQ(bytes.prefault(inside, bytes.size() - 4097), c.expected);
        EXPECT_EQ(bytes.prefault(bytes.data(), bytes.size() + 1), Prefault::Nothing);
        EXPECT_EQ(bytes.prefault(bytes.data(), 0), Prefault::Nothing);
        ASSERT_EQ(::truncate(path_.c_str(), 5000), 0);
        const Prefault cut = bytes.prefault(bytes.data(), bytes.size());
        EXPECT_EQ(cut == Prefault::Nothing, c.expected == Prefault::Nothing);
        bytes.prefaultAhead({{bytes.data(), bytes.size()}, {inside, 100}});
        Report report;
        Checked checked;
        gridquill::check::checkBytes(path_, bytes, report, checked);
        EXPECT_TRUE(bytes.changed());
        ASSERT_EQ(::truncate(path_.c_str(), 0), 0);
    }
    ::unsetenv("GRIDQUILL_CHECK_NO_MMAP");
    ::unsetenv("GRIDQUILL_CHECK_NO_POPULATE");
}

TEST(FindLast, FindsTheLastOccurrenceAcrossBlocks) {
    // Blocks are 1 MiB: occurrences across a block's border, at the very
    // start and end, and none.
    const std::size_t mib = std::size_t{1} << 20;
    struct Case {
        std::size_t size;
        std::vector<std::size_t> at;  // where "</Tag" is written
        long long expected;           // -1: not found
    };
    const std::vector<Case> cases = {
        {3 * mib, {}, -1},
        {3 * mib, {0}, 0},
        {3 * mib, {5, 2 * mib - 2}, static_cast<long long>(2 * mib - 2)},
        {3 * mib, {mib - 1, 3 * mib - 5}, static_cast<long long>(3 * mib - 5)},
        {2 * mib + 3, {mib + 1}, static_cast<long long>(mib + 1)},
        {4, {}, -1},
    };
    for (const Case& c : cases) {
        std::string data(c.size, 'x');
        for (std::size_t at : c.at) data.replace(at, 5, "</Tag");
        const char* found =
            gridquill::check::findLast(data.data(), data.data() + data.size(), "</Tag");
        EXPECT_EQ(found ? found - data.data() : -1, c.expected) << c.size;
    }
}

// The writer names a temporary "." + the start of the name + "." +
// <pid>-<n> in hexadecimal + its suffix: the pid must be read back from
// what it writes, also when the name is cut to the file system's limit.
TEST(StaleTemporaries, WriterIsReadFromTheWritersNames) {
    using gridquill::check::temporaryWriter;
    using gridquill::file::temporaryNameFor;
    EXPECT_EQ(temporaryWriter(temporaryNameFor("x.vtu", "1c01-0", 255)), 0x1c01);
    EXPECT_EQ(temporaryWriter(temporaryNameFor("a.b.c.vtu", "7fffffff-2a", 255)), 0x7fffffff);
    EXPECT_EQ(temporaryWriter(temporaryNameFor(std::string(300, 'n'), "3e8-1", 255)), 0x3e8);
    EXPECT_EQ(temporaryWriter(temporaryNameFor(std::string(300, 'n'), "3e8-1", 20)), 0x3e8);
    for (const char* other : {"x.vtu", ".x.vtu", ".x.vtu.gridquill-tmp", ".x.vtu.zz-1.gridquill-tmp",
                              ".x.vtu.12-.gridquill-tmp", ".x.vtu.-1.gridquill-tmp",
                              ".x.vtu.12-1.gridquill-tmp~", "x.vtu.12-1.gridquill-tmp",
                              ".x.vtu.12_1.gridquill-tmp", ".x.vtu.1C01-1.gridquill-tmp"}) {
        EXPECT_EQ(temporaryWriter(other), std::nullopt) << other;
    }
}

}  // namespace
