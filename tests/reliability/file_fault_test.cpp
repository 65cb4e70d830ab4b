// SPDX-License-Identifier: BSD-3-Clause
// File-system faults seen through the two writers: names that cannot be
// opened, a device that takes no byte, and writes cut off part-way through
// a large appended block. Each is reported with a "saveXmlDocument: "
// message, and no cut file is left at a regular file's name.
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file/file_sink.h"
#include "gridquill.h"
#include "support/files.h"
#include "support/last_error.h"
#include "support/reasons.h"
#if !defined(_WIN32)
#include "support/private_dev.h"
#include "support/unprivileged.h"
#endif
#include "vtk/writer_fixture.h"

using namespace gridquill::testing;
using gridquill::file::FileSink;
using gridquill::file::ScopedFileByteLimit;

namespace {

std::string noSpace(const std::string& path) {
    return "saveXmlDocument: cannot write '" + path + "': No space left on device";
}

// A piece with small text arrays and one appended array of 3 MiB, larger
// than the file's buffer, so that its values go to the file straight from
// the host's memory (or, for a big-endian file, through the swap buffer).
class FileFault : public WriterTest {
protected:
    FileFault() : values_(3 * 1024 * 1024 / sizeof(double)) {
        for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = 0.25 * static_cast<double>(i);
        piece_ = piece(1, 1, text(std::vector<std::int32_t>{7}, GQ_DATA_TYPE_INT32),
                       text(std::vector<std::int32_t>{0}, GQ_DATA_TYPE_INT32),
                       text(std::vector<std::int32_t>{1}, GQ_DATA_TYPE_INT32),
                       text(std::vector<std::uint8_t>{1}, GQ_DATA_TYPE_UINT8));
        addPiecePointResultDataArray(piece_, appended(values_, GQ_DATA_TYPE_FLOAT64, "v", 1));
        item_ = item(0.5f, 1, "a.vtu");
    }

    // The whole file, spelled out.
    std::string expected(std::uint32_t byteOrder) const {
        const bool big = byteOrder == GQ_BYTE_ORDER_BIG_ENDIAN;
        auto text = [](const char* name, const char* type, const char* value) {
            return std::string("\t\t\t\t<DataArray Name=\"") + name + "\" type=\"" + type +
                   "\" format=\"Ascii\" NumberOfComponents=\"1\">" + value + "</DataArray>\n";
        };
        return std::string("<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"") +
               (big ? "BigEndian" : "LittleEndian") +
               "\" header_type=\"UInt64\">\n"
               "\t<UnstructuredGrid>\n"
               "\t\t<Piece NumberOfPoints=\"1\" NumberOfCells=\"1\">\n"
               "\t\t\t<Points>\n" +
               text("points", "Int32", "7") +
               "\t\t\t</Points>\n"
               "\t\t\t<Cells>\n" +
               text("connectivity", "Int32", "0") + text("offsets", "Int32", "1") +
               text("types", "UInt8", "1") +
               "\t\t\t</Cells>\n"
               "\t\t\t<PointData Scalars=\"v\">\n"
               "\t\t\t\t<DataArray Name=\"v\" type=\"Float64\" format=\"Appended\" "
               "NumberOfComponents=\"1\" offset=\"0\"/>\n"
               "\t\t\t</PointData>\n"
               "\t\t\t<CellData/>\n"
               "\t\t</Piece>\n"
               "\t</UnstructuredGrid>\n"
               "\t<AppendedData encoding=\"raw\">_" +
               (big ? be64(values_.size() * 8) + beBytes(values_)
                    : le64(values_.size() * 8) + leBytes(values_)) +
               "</AppendedData>\n</VTKFile>\n\n";
    }

    bool writeGrid(const std::string& path, std::uint32_t byteOrder = 0) {
        return writeVtuFile(&piece_, 1, byteOrder, path.c_str());
    }
    bool writeCollection(const std::string& path) {
        return writePvdFile(&item_, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str());
    }

    std::vector<double> values_;
    GqPiece* piece_ = nullptr;
    GqPvdItem* item_ = nullptr;
};

#if defined(_WIN32)
TEST_F(FileFault, AFullDeviceIsReportedAndLeftAlone) {
    GTEST_SKIP() << "no /dev/full on Windows; the byte limit below stands in for a full disk";
}
#else
// In a child with a /dev of its own when run as root (support/private_dev.h).
TEST_F(FileFault, AFullDeviceIsReportedAndLeftAlone) {
    struct stat before;
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
    const std::function<bool()> writes[] = {[&] { return writeGrid("/dev/full"); },
                                            [&] { return writeCollection("/dev/full"); }};
    const auto report = withPrivateDev([&] {
        std::string lines;
        for (const auto& write : writes) {
            lines += (write() ? std::string("(written)") : lastError()) + "\n";
            struct stat after;
            lines += ::stat("/dev/full", &after) == 0 && S_ISCHR(after.st_mode) &&
                             after.st_rdev == before.st_rdev
                         ? "device kept\n"
                         : "device changed\n";
        }
        return lines;
    });
    ASSERT_TRUE(report);
    if (report->rfind("skip: ", 0) == 0) GTEST_SKIP() << *report;
    EXPECT_EQ(*report, noSpace("/dev/full") + "\ndevice kept\n" + noSpace("/dev/full") + "\ndevice kept\n");
}
#endif

TEST_F(FileFault, ADirectoryAtTheNameIsReportedAndKeptWithItsContents) {
    const std::string directory = dir_.file("a directory");
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    writeFile(directory + "/inside", "kept");
    const std::string message =
        "saveXmlDocument: cannot open '" + directory + "': " + isADirectoryReason();
    EXPECT_FALSE(writeGrid(directory));
    EXPECT_EQ(lastError(), message);
    EXPECT_FALSE(writeCollection(directory));
    EXPECT_EQ(lastError(), message);
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_EQ(readFile(directory + "/inside"), "kept");
}

#if defined(_WIN32)
TEST_F(FileFault, AReadOnlyDirectoryIsReportedAndGetsNoFile) {
    GTEST_SKIP() << "an unprivileged user is made with fork and setuid; a read-only file stands "
                    "in on Windows (file_sink_windows_test)";
}
#else
// The last error of a write made by an unprivileged user.
std::optional<std::string> lastErrorAsUser(const std::string& directory,
                                           const std::function<bool()>& write) {
    return runUnprivileged(directory, [&] { return write() ? std::string("(written)") : lastError(); });
}

TEST_F(FileFault, AReadOnlyDirectoryIsReportedAndGetsNoFile) {
    const std::string readOnly = dir_.file("ro");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    const std::string denied = "saveXmlDocument: cannot open 'ro/out': Permission denied";
    const auto grid = lastErrorAsUser(dir_.path().string(), [&] { return writeGrid("ro/out"); });
    if (!grid) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(*grid, denied);
    const auto collection =
        lastErrorAsUser(dir_.path().string(), [&] { return writeCollection("ro/out"); });
    ASSERT_TRUE(collection);
    EXPECT_EQ(*collection, denied);
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
}
#endif

// A disk that fills up at every kind of place in the file: before the first
// byte, in the tags, in the count before the values, in the values, and one
// byte short of the end. No cut file is left: a fresh name stays absent,
// and an older file of that name keeps its bytes.
TEST_F(FileFault, AWriteCutShortLeavesTheOldFileOrNone) {
    const std::string path = dir_.file("cut.vtu");
    for (const std::uint32_t byteOrder : {GQ_BYTE_ORDER_LITTLE_ENDIAN, GQ_BYTE_ORDER_BIG_ENDIAN}) {
        const std::string whole = expected(byteOrder);
        const std::uint64_t block = whole.find("\"raw\">_") + 7;
        ASSERT_GT(block, 7u);
        const std::uint64_t limits[] = {0,
                                        10,
                                        block - 1,
                                        block + 3,
                                        block + 8 + 12345,
                                        block + FileSink::kBufferSize + 1,
                                        whole.size() - 20,
                                        whole.size() - 1};
        for (const std::uint64_t limit : limits) {
            for (const bool existing : {false, true}) {
                SCOPED_TRACE("byte order " + std::to_string(byteOrder) + ", cut after " +
                             std::to_string(limit) + (existing ? " bytes, over a file" : " bytes"));
                std::remove(path.c_str());
                if (existing) writeFile(path, "an older file");
                ScopedFileByteLimit cut(limit);
                EXPECT_FALSE(writeGrid(path, byteOrder));
                EXPECT_EQ(lastError(), noSpace(path));
                EXPECT_EQ(exists(path), existing);
                if (existing) {
                    EXPECT_EQ(readFile(path), "an older file");
                }
                EXPECT_TRUE(temporaryFilesIn(dir_.path().string()).empty());
            }
        }
        {
            ScopedFileByteLimit exact(whole.size());
            EXPECT_TRUE(writeGrid(path, byteOrder)) << lastError();
        }
        EXPECT_TRUE(readFile(path) == whole) << "byte order " << byteOrder;
        // The limit ended with its scope: the same thread writes in full.
        std::remove(path.c_str());
        EXPECT_TRUE(writeGrid(path, byteOrder)) << lastError();
        EXPECT_TRUE(readFile(path) == whole);
    }

    const std::string collection = dir_.file("cut.pvd");
    ASSERT_TRUE(writeCollection(collection));
    const std::string items = readFile(collection);
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{items.size() / 2},
                                      std::uint64_t{items.size() - 1}}) {
        ScopedFileByteLimit cut(limit);
        EXPECT_FALSE(writeCollection(collection));
        EXPECT_EQ(lastError(), noSpace(collection));
        EXPECT_EQ(readFile(collection), items);
    }
}

// The seam is per thread, as a real full disk is not: a write on another
// thread is not cut by this thread's limit.
TEST_F(FileFault, ACutOnOneThreadLeavesOtherThreadsAlone) {
    const std::string mine = dir_.file("mine.vtu");
    const std::string theirs = dir_.file("theirs.vtu");
    ScopedFileByteLimit cut(100);
    bool theirsWritten = false;
    std::string theirError;
    std::thread([&] {
        theirsWritten = writeGrid(theirs);
        theirError = lastError();
    }).join();
    EXPECT_TRUE(theirsWritten) << theirError;
    EXPECT_EQ(theirError, "<none>");
    EXPECT_TRUE(readFile(theirs) == expected(GQ_BYTE_ORDER_LITTLE_ENDIAN));
    EXPECT_FALSE(writeGrid(mine));
    EXPECT_EQ(lastError(), noSpace(mine));
    EXPECT_FALSE(exists(mine));
}

}  // namespace
