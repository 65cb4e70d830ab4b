// Collection files written through the C interface, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "gridquill.h"
#include "writer_fixture.h"

using namespace gridquill::testing;

namespace {

using CollectionWriter = WriterTest;

TEST_F(CollectionWriter, ItemsInArrayOrder) {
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
    expectVerdict("out.pvd", 1,
                  {entry + "0: file \"a\" is missing (looked for a)",
                   entry + "1: file \"run/step 2.vtu\" is missing (looked for run/step 2.vtu)",
                   entry + "2: DataSet has no file",
                   entry + "3: file \"say \"hi\".vtu\" is missing (looked for say \"hi\".vtu)",
                   "out.pvd: warning: Collection, index 4: timestep \"0.500000\" and part 0 are "
                   "those of DataSet 0; readers show only one of the two files",
                   entry + "4: file \"a\" is missing (looked for a)"});
}

TEST_F(CollectionWriter, LargestTimestepsAreWrittenInFull) {
    const std::string file = pvd({item(3.4028234663852886e38f, 1, "x"), item(-12.0f, 2, "y")},
                                 GQ_BYTE_ORDER_BIG_ENDIAN);
    EXPECT_NE(file.find("byte_order=\"BigEndian\" header_type=\"UInt64\">"), std::string::npos);
    EXPECT_NE(file.find("timestep=\"340282346638528859811704183484516925440.000000\" part=\"1\""),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("timestep=\"-12.000000\" part=\"2\""), std::string::npos);
}

}  // namespace
