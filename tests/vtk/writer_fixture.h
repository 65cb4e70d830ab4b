// SPDX-License-Identifier: BSD-3-Clause
// Building blocks for writer tests: records made through the C interface
// and freed at the end of the test, and the bytes that appended data adds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef GRIDQUILL_CHECK_PROGRAM
#include <sys/wait.h>
#endif

#include "gridquill.h"
#include "support/files.h"
#include "support/last_error.h"

namespace gridquill::testing {

// Keeps the records that its helpers make through the C interface in three lists and frees them
// after the test body, so tests can pass bare pointers around. Arrays from text, appended or
// borrow go into piece, and pieces go to vtu, which writes a file in the scratch directory and
// returns its bytes; item and pvd form the same path for the other format. expectVerdict runs the
// checker program on a file in that directory. The free functions at the end build expected bytes
// by shifting values, so the result does not depend on the host's byte order.
class WriterTest : public ::testing::Test {
protected:
    // The pieces go before the arrays that were handed to their setters.
    ~WriterTest() override {
        for (GqPiece* piece : pieces_) deletePiece(piece);
        for (GqDataArray* array : arrays_) deleteDataArray(array);
        for (GqPvdItem* item : items_) deletePvdItem(item);
    }

    // T and type are not tied together here, so the caller must pass the type code that fits the
    // vector's elements. The count passed on is in elements, not bytes.
    template <class T>
    GqDataArray* text(const std::vector<T>& values, int32_t type, const char* name = "",
                      int32_t attribute = 0, int32_t components = 1) {
        GqDataArray* array = nullptr;
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
        EXPECT_TRUE(createTextDataArray(values.data(), values.size(), name, type, attribute,
                                        components, &array))
            << lastError();
        arrays_.push_back(array);
        return array;
    }

    // The values must outlive the test's writes, as a host's would.
    template <class T>
    GqDataArray* appended(const std::vector<T>& values, int32_t type, const char* name = "",
                          int32_t attribute = 0, int32_t components = 1) {
        return borrow(values.data(), values.size(), type, name, attribute, components);
    }

    GqDataArray* borrow(const void* data, uint64_t count, int32_t type, const char* name = "",
                        int32_t attribute = 0, int32_t components = 1) {
        GqDataArray* array = nullptr;
        EXPECT_TRUE(
            createAppendedDataArray(data, count, name, type, attribute, components, &array))
            << lastError();
        arrays_.push_back(array);
        return array;
    }

    // A null array skips its setter, which leaves that part of the piece unset. The two counts are
    // passed on as given and not compared with the arrays, so a test can make them disagree.
    GqPiece* piece(uint64_t nrPoints, uint64_t nrCells, GqDataArray* points,
                   GqDataArray* connectivity, GqDataArray* offsets, GqDataArray* types) {
        GqPiece* p = nullptr;
        EXPECT_TRUE(createPiece(&p));
        // Listed before the setters run, so the destructor frees the piece whatever they report.
        pieces_.push_back(p);
        EXPECT_TRUE(setPieceNrPoints(p, nrPoints));
        EXPECT_TRUE(setPieceNrCells(p, nrCells));
        if (points) {
            EXPECT_TRUE(setPiecePointDataArray(p, points));
        }
        if (connectivity) {
            EXPECT_TRUE(setPieceCellsConnectivityDataArray(p, connectivity));
        }
        if (offsets) {
            EXPECT_TRUE(setPieceCellsOffsetDataArray(p, offsets));
        }
        if (types) {
            EXPECT_TRUE(setPieceCellsTypesDataArray(p, types));
        }
        return p;
    }

    GqPvdItem* item(float timestep, int32_t part, const char* file) {
        GqPvdItem* i = nullptr;
        EXPECT_TRUE(createPvdItem(timestep, part, file, &i));
        items_.push_back(i);
        return i;
    }

    // Writes the pieces and returns the file's bytes, or "failed: <message>".
    std::string vtu(const std::vector<GqPiece*>& pieces, uint32_t byteOrder = 0) {
        // The name is fixed, so a second call in the same test writes over the first file, and
        // expectVerdict on "out.vtu" sees the latest one.
        const std::string path = dir_.file("out.vtu");
        if (!writeVtuFile(pieces.data(), pieces.size(), byteOrder, path.c_str())) {
            return "failed: " + lastError();
        }
        return readFile(path);
    }

    std::string pvd(const std::vector<GqPvdItem*>& items, uint32_t byteOrder = 0) {
        const std::string path = dir_.file("out.pvd");
        if (!writePvdFile(items.data(), items.size(), byteOrder, path.c_str())) {
            return "failed: " + lastError();
        }
        return readFile(path);
    }

    // gridquill-check's verdict on a file of the scratch directory, where
    // the program is built: with --strict, its exit status and its problem
    // lines without the summary, the directory left out of them. Does
    // nothing otherwise.
    void expectVerdict(const std::string& name, int status,
                       const std::vector<std::string>& lines) {
#ifdef GRIDQUILL_CHECK_PROGRAM
        // The quotes keep spaces in the two paths from splitting them, so neither path may contain
        // a single quote itself. Standard error joins standard output in the one pipe that is
        // read.
        const std::string command = std::string("'") + GRIDQUILL_CHECK_PROGRAM + "' --strict '" +
                                    dir_.file(name) + "' 2>&1";
        FILE* out = ::popen(command.c_str(), "r");
        // Leaves this helper and not the test that called it, which goes on.
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
        // pclose waits for the program and returns a wait status, not the exit code, hence the
        // WIFEXITED and WEXITSTATUS below.
        const int rc = ::pclose(out);
        std::vector<std::string> got;
        const std::string prefix = dir_.path().string() + "/";
        for (std::size_t at = 0; at < text.size();) {
            // A last line without a newline still counts: for "a\nb" the second search finds
            // nothing, end becomes 3, "b" is taken, and at becomes 4, which ends the loop.
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            // Repeated because one line can name the directory more than once.
            for (std::size_t p; (p = line.find(prefix)) != std::string::npos;) {
                line.erase(p, prefix.size());
            }
            if (line.rfind("gridquill-check: ", 0) != 0) got.push_back(line);
            at = end + 1;
        }
        EXPECT_TRUE(WIFEXITED(rc)) << text;
        EXPECT_EQ(WEXITSTATUS(rc), status) << text;
        EXPECT_EQ(got, lines);
#else
        (void)name, (void)status, (void)lines;
#endif
    }

    ScratchDir dir_;

private:
    std::vector<GqPiece*> pieces_;
    std::vector<GqDataArray*> arrays_;
    std::vector<GqPvdItem*> items_;
};

// A count of the appended block: 8 bytes, least significant first.
inline std::string le64(uint64_t value) {
    std::string bytes(8, '\0');
    // The cast keeps the low 8 bits of the shifted value: 258 gives the bytes 2, 1 and then six
    // zeros.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

inline std::string be64(uint64_t value) {
    std::string bytes = le64(value);
    return std::string(bytes.rbegin(), bytes.rend());
}

// The bytes of each value as a file of the given byte order holds them,
// whatever the order of the host that runs the test.
template <std::size_t Size>
struct BitsOfSize;
// The general template has no definition, so a value type of some other size, such as 16 bytes,
// does not compile.
template <>
struct BitsOfSize<1> { using type = std::uint8_t; };
template <>
struct BitsOfSize<2> { using type = std::uint16_t; };
template <>
struct BitsOfSize<4> { using type = std::uint32_t; };
template <>
struct BitsOfSize<8> { using type = std::uint64_t; };

template <class T>
std::string orderedBytes(const std::vector<T>& values, bool bigEndian) {
    std::string bytes;
    bytes.reserve(values.size() * sizeof(T));
    for (const T& value : values) {
        typename BitsOfSize<sizeof(T)>::type bits;
        // Copies the bit pattern, which lets floating-point values be shifted as integers without
        // being converted.
        std::memcpy(&bits, &value, sizeof bits);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // The significance of the byte to emit next. For the 16-bit value 0x0102, big-endian
            // order takes byte 1 first and gives 01 02; little-endian order takes byte 0 first and
            // gives 02 01.
            const std::size_t byte = bigEndian ? sizeof(T) - 1 - i : i;
            bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(bits) >> (8 * byte)));
        }
    }
    return bytes;
}

template <class T>
std::string leBytes(const std::vector<T>& values) {
    return orderedBytes(values, false);
}

template <class T>
std::string beBytes(const std::vector<T>& values) {
    return orderedBytes(values, true);
}

}  // namespace gridquill::testing
