// SPDX-License-Identifier: BSD-3-Clause
// Collection files written through the C interface, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "gridquill.h"
#include "writer_fixture.h"

using namespace gridquill::testing;

namespace {

using CollectionWriter = WriterTest;

// The times run 0.5, 1e-7, 0.1, -1.25, 0.5 and the last item repeats the first, so a writer that
// sorted its items or dropped duplicates would fail here.
TEST_F(CollectionWriter, ItemsInArrayOrder) {
    // 1e-7 comes out as 0.000000 because no other item's time has that text; the two 0.5 entries
    // are the same float and do not force the exact form. A name holding a double quote is put in
    // single quotes, its quotes unescaped, and an empty name still gets its file attribute.
    const std::string expected =
        "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\">\n"
        "\t<Collection>\n"
        "\t\t<DataSet timestep=\"0.500000\" part=\"0\" file=\"a\"/>\n"
        "\t\t<DataSet timestep=\"0.000000\" part=\"-3\" file=\"run/step 2.vtu\"/>\n"
        "\t\t<DataSet timestep=\"0.100000\" part=\"7\" file=\"\"/>\n"
        "\t\t<DataSet timestep=\"-1.250000\" part=\"-2147483648\" file='say \"hi\".vtu'/>\n"
        "\t\t<DataSet timestep=\"0.500000\" part=\"0\" file=\"a\"/>\n"
        "\t</Collection>\n"
        "</VTKFile>\n\n";
    EXPECT_EQ(pvd({item(0.5f, 0, "a"), item(1e-7f, -3, "run/step 2.vtu"), item(0.1f, 7, ""),
                   item(-1.25f, INT32_MIN, "say \"hi\".vtu"), item(0.5f, 0, "a")}),
              expected);
    // None of the files is there, and two entries share a time and a part.
    const std::string entry = "out.pvd: error: Collection, index ";
    // Index 2 has an empty name, so it is reported as having no file rather than a missing one.
    // Index 4 gets two lines, the warning before the error; the warning is spelled out because
    // `entry` already holds the word "error".
    expectVerdict("out.pvd", 1,
                  {entry + "0: file \"a\" is missing (looked for a)",
                   entry + "1: file \"run/step 2.vtu\" is missing (looked for run/step 2.vtu)",
                   entry + "2: DataSet has no file",
                   entry + "3: file \"say \"hi\".vtu\" is missing (looked for say \"hi\".vtu)",
                   "out.pvd: warning: Collection, index 4: timestep \"0.500000\" and part \"0\" are "
                   "those of DataSet 0; ParaView 5.11 shows both files at that time, one over "
                   "the other",
                   entry + "4: file \"a\" is missing (looked for a)"});
}

// The largest finite float takes 39 digits before the point and six after it, 46 characters in
// all, so a short number buffer would cut it. Its text differs from that of -12, so both times
// keep six decimals.
TEST_F(CollectionWriter, LargestTimestepsAreWrittenInFull) {
    const std::string file = pvd({item(3.4028234663852886e38f, 1, "x"), item(-12.0f, 2, "y")},
                                 GQ_BYTE_ORDER_BIG_ENDIAN);
    EXPECT_NE(file.find("byte_order=\"BigEndian\" header_type=\"UInt64\">"), std::string::npos);
    EXPECT_NE(file.find("timestep=\"340282346638528859811704183484516925440.000000\" part=\"1\""),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("timestep=\"-12.000000\" part=\"2\""), std::string::npos);
}

// Six decimals merge times that lie closer than a microsecond, and readers
// then show those data sets as one frame: such a collection is written with
// the shortest text that reads back as each float, and every other one
// exactly as before.
struct Entry {
    float time;
    int32_t part;
    std::string text;  // the expected "timestep" value
};

// printf's "%f", the form every collection without merged times keeps.
std::string sixDecimals(float time) {
    // A finite float needs at most 48 bytes in this form: a sign, 39 digits, the point, six
    // decimals and the closing zero byte.
    char text[400];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(time));
    return text;
}

// n steps of dt added up in float, as a host's time loop does.
std::vector<Entry> accumulated(float dt, int n) {
    // The loop gives n + 1 entries, the one at 0 included. `time` carries the rounding of each
    // addition, and the expected text comes from that sum, not from k * dt. Six-decimal texts
    // throughout mean that no two steps may count as merged.
    std::vector<Entry> entries;
    float time = 0;
    for (int k = 0; k <= n; ++k, time += dt) entries.push_back({time, 0, sixDecimals(time)});
    return entries;
}

// The file names s0.vtu, s1.vtu and so on follow the index, and the test below must give its items
// the same names. The header is the little-endian one.
std::string collectionFile(const std::vector<Entry>& entries) {
    std::string file =
        "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\">\n"
        "\t<Collection>\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        file += "\t\t<DataSet timestep=\"" + entries[i].text + "\" part=\"" +
                std::to_string(entries[i].part) + "\" file=\"s" + std::to_string(i) +
                ".vtu\"/>\n";
    }
    return file + "\t</Collection>\n</VTKFile>\n\n";
}

TEST_F(CollectionWriter, TimesThatSixDecimalsWouldMergeAreWrittenExactly) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The next float after 0.5 lies 2^-24, about 6e-8, above it: "%f" prints 0.500000 for both,
    // while eight decimals tell them apart.
    const float aboveHalf = std::nextafter(0.5f, 1.0f);
    // One merged pair switches the whole file: 0.25 is written "0.25" once 1e-7 and 2e-7 are
    // beside it. Equal floats are no merge, so the parts of one step keep six decimals, and so do
    // -0 and 0, which compare equal. Infinities and NaNs do not cause the switch, even when
    // repeated, and read the same in both forms.
    const struct {
        const char* name;
        std::vector<Entry> entries;
    } cases[] = {
        {"dt 1e-7", {{1e-7f, 0, "1e-07"}, {2e-7f, 0, "2e-07"}, {3e-7f, 0, "3e-07"}}},
        {"dt 1e-7 with 0 and 0.25",
         {{0.0f, 0, "0"}, {1e-7f, 0, "1e-07"}, {2e-7f, 0, "2e-07"}, {3e-7f, 0, "3e-07"},
          {0.25f, 0, "0.25"}}},
        {"dt 0.1 in float", accumulated(0.1f, 1000)},
        {"dt 0.01 in float", accumulated(0.01f, 1000)},
        {"dt 0.001 in float", accumulated(0.001f, 1000)},
        {"dt 1e-4 in float", accumulated(1e-4f, 10000)},
        {"parts of steps", {{0.5f, 0, "0.500000"}, {0.5f, 1, "0.500000"}, {1.0f, 0, "1.000000"},
                            {1.0f, 1, "1.000000"}}},
        {"parts of steps below the sixth decimal",
         {{0.5f, 0, "0.5"}, {0.5f, 1, "0.5"}, {aboveHalf, 0, "0.50000006"},
          {aboveHalf, 1, "0.50000006"}, {0.5f, 2, "0.5"}}},
        {"-0 beside 0", {{-0.0f, 0, "-0.000000"}, {0.0f, 0, "0.000000"}, {1.0f, 0, "1.000000"}}},
        {"-0 beside 0 and 1e-7", {{-0.0f, 0, "-0"}, {0.0f, 0, "0"}, {1e-7f, 0, "1e-07"}}},
        // Different texts, but readers take both for 0.
        {"-1e-7 beside 1e-7", {{-1e-7f, 0, "-1e-07"}, {1e-7f, 0, "1e-07"}}},
        {"infinities and NaNs alone",
         {{inf, 0, "inf"}, {inf, 1, "inf"}, {nan, 0, "nan"}, {-nan, 0, "-nan"}, {-inf, 0, "-inf"},
          {2.0f, 0, "2.000000"}}},
        {"infinities and NaNs beside merged times",
         {{inf, 0, "inf"}, {1e-7f, 0, "1e-07"}, {nan, 0, "nan"}, {-inf, 0, "-inf"},
          {2e-7f, 0, "2e-07"}, {-nan, 0, "-nan"}}},
        {"a subnormal", {{0.0f, 0, "0"}, {6e-45f, 0, "6e-45"}}},
        {"beyond 2^24", {{16777216.0f, 0, "16777216.000000"}, {3e38f, 0, sixDecimals(3e38f)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GqPvdItem*> items;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            items.push_back(item(c.entries[i].time, c.entries[i].part,
                                 ("s" + std::to_string(i) + ".vtu").c_str()));
        }
        EXPECT_EQ(pvd(items), collectionFile(c.entries));
    }
}

}  // namespace
