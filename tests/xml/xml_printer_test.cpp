// SPDX-License-Identifier: BSD-3-Clause
// The exact bytes of the text form, printed into memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "xml/xml_printer.h"

namespace {

using namespace gridquill::xml;
using namespace std::string_literals;

// Builds small trees by hand and compares what printXml sends to a sink byte for byte, tabs,
// quotes and final line breaks included. The sink joins the written pieces into one string and
// keeps the address of each piece, so a test can also tell whether bytes were handed over
// uncopied. The fixture makes elements and attributes from the arena of its own document, and a
// test prints either that document or a single node. The last tests turn to value runs: groups of
// bytes reversed on the way out, and runs that are refused.
class StringSink : public XmlCharSink {
public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
        pointers.push_back(data);
    }
    std::string text;
    std::vector<const void*> pointers;
};

class XmlPrinter : public ::testing::Test {
protected:
    XmlNode* element(XmlNode* parent, const char* name) { return addElement(document, parent, name); }
    // Copies both texts into the arena by length, so a name or value with NUL bytes inside keeps
    // its tail and outlives the caller's strings. Returns the node, not the attribute, so that a
    // call can be wrapped round a new element.
    XmlNode* attribute(XmlNode* node, const std::string& name, const std::string& value) {
        addAttribute(node, newAttribute(document.arena, document.arena.copyText(name.data(), name.size()),
                                        document.arena.copyText(value.data(), value.size()),
                                        name.size(), value.size()));
        return node;
    }
    std::string print(const XmlNode* node) {
        StringSink sink;
        printXml(sink, node);
        return sink.text;
    }
    // The document prints with one more line break than a lone element, which is why the expected
    // texts of whole documents end in an empty line.
    std::string print() { return print(&document); }

    XmlDocument document;
};

TEST_F(XmlPrinter, WorkedExamplePrintsFiveLines) {
    XmlNode* root = element(&document, "VTKFile");
    attribute(root, "type", "UnstructuredGrid");
    attribute(root, "version", "1.0");
    addDataNode(element(root, "DataArray"), "1 2 3", 5);
    element(root, "PointData");
    EXPECT_EQ(print(),
              "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\">\n"
              "\t<DataArray>1 2 3</DataArray>\n"
              "\t<PointData/>\n"
              "</VTKFile>\n"
              "\n");
}

TEST_F(XmlPrinter, NestingGainsOneTabPerLevelAndDataAmongSiblingsGetsItsOwnLine) {
    XmlNode* root = element(&document, "a");
    XmlNode* b = element(root, "b");
    XmlNode* c = element(b, "c");
    // A data child with siblings is a line of its own, first or not.
    addDataNode(c, "first", 5);
    // The x is the only child of d and stays on d's line, while the data nodes under c, which has
    // three children, get lines of their own with three tabs.
    addDataNode(element(c, "d"), "x", 1);
    addDataNode(c, "text", 4);
    // An element with children never writes its own value.
    b->value = "hidden";
    b->valueSize = 6;
    EXPECT_EQ(print(),
              "<a>\n"
              "\t<b>\n"
              "\t\t<c>\n"
              "\t\t\tfirst\n"
              "\t\t\t<d>x</d>\n"
              "\t\t\ttext\n"
              "\t\t</c>\n"
              "\t</b>\n"
              "</a>\n"
              "\n");
}

TEST_F(XmlPrinter, AnElementPrintedAloneEndsWithOneLineBreak) {
    XmlNode* root = element(&document, "a");
    element(root, "b");
    EXPECT_EQ(print(root), "<a>\n\t<b/>\n</a>\n");
    EXPECT_EQ(print(root->firstChild), "<b/>\n");
}

TEST_F(XmlPrinter, AttributeQuotingFollowsTheDoubleQuote) {
    struct Case {
        std::string value;
        std::string printed;
    };
    // The double quote alone decides: without one the value stands in double quotes, with one in
    // single quotes, and an apostrophe changes nothing. The bytes in between are written as they
    // are, <&> too.
    const Case cases[] = {
        {"plain", "<e n=\"plain\"/>\n"},
        {"it's", "<e n=\"it's\"/>\n"},
        {"say \"hi\"", "<e n='say \"hi\"'/>\n"},
        {"both ' and \"", "<e n='both ' and \"'/>\n"},
        {"", "<e n=\"\"/>\n"},
        {"<&>", "<e n=\"<&>\"/>\n"},
        // A double quote after a NUL still counts.
        {"a\0\""s, "<e n='a\0\"'/>\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        XmlNode* e = newNode(document.arena, XmlNodeType::Element, "e", nullptr, 0, 0);
        attribute(e, "n", c.value);
        EXPECT_EQ(print(e), c.printed);
    }
    XmlNode* absent = newNode(document.arena, XmlNodeType::Element, "e", nullptr, 0, 0);
    addAttribute(absent, newAttribute(document.arena, "n", nullptr, 0, 0));
    EXPECT_EQ(print(absent), "<e n=\"\"/>\n");
}

TEST_F(XmlPrinter, NulAndLineFeedBytesPassUnchanged) {
    XmlNode* root = element(&document, "r");
    attribute(root, "a\0b"s, "1\n2\0"s);
    // The s suffix gives a std::string of the literal's full length. Built from a plain char
    // pointer it would end at the first NUL, and so would the expected text below.
    const std::string text = "line 1\nline 2\n\0end\r"s;
    addDataNode(element(root, "d"), text.data(), text.size());
    XmlNode* valued = element(root, "v");
    valued->value = "x\0\ny";
    // Four bytes: x, NUL, line feed, y. A measured length would stop after the x.
    valued->valueSize = 4;
    EXPECT_EQ(print(),
              "<r a\0b=\"1\n2\0\">\n"
              "\t<d>line 1\nline 2\n\0end\r</d>\n"
              "\t<v>x\0\ny</v>\n"
              "</r>\n"
              "\n"s);
}

TEST_F(XmlPrinter, EmptyFormOnlyWithoutOwnValueAndChildren) {
    XmlNode* root = element(&document, "r");
    attribute(element(root, "empty"), "k", "v");
    // A data child of no bytes is still a child, so this element gets an opening and a closing
    // tag. The element emptyValue below has a value pointer but size 0 and no child, and takes the
    // short form.
    addDataNode(element(root, "emptyData"), "", 0);
    XmlNode* valued = element(root, "valued");
    valued->value = "v";
    valued->valueSize = 1;
    XmlNode* emptyValue = element(root, "emptyValue");
    emptyValue->value = "ignored";
    emptyValue->valueSize = 0;
    element(element(root, "nested"), "inner");
    EXPECT_EQ(print(),
              "<r>\n"
              "\t<empty k=\"v\"/>\n"
              "\t<emptyData></emptyData>\n"
              "\t<valued>v</valued>\n"
              "\t<emptyValue/>\n"
              "\t<nested>\n"
              "\t\t<inner/>\n"
              "\t</nested>\n"
              "</r>\n"
              "\n");
}

TEST_F(XmlPrinter, ValueRunsPrintBackToBackWithSwappedGroups) {
    XmlNode* root = element(&document, "r");
    XmlNode* appended = newNode(document.arena, XmlNodeType::Element, "AppendedData", nullptr, 0, 0);
    attribute(appended, "encoding", "raw");
    appendChild(root, appended);
    const char plain[] = "_ab";
    const char bytes[] = "0123456789ABCDEF";
    // Each run is bytes, size and swap group. Groups of 2 turn 0123 into 1032, groups of 4 turn it
    // into 3210, and a group of 8 reverses 01234567. Group 0 or 1 leaves the order alone, and the
    // empty run adds nothing.
    const XmlRun runs[] = {
        {plain, 3, 0}, {bytes, 16, 2}, {bytes, 16, 4}, {bytes, 16, 8}, {bytes, 2, 1}, {bytes, 0, 4},
    };
    setValueRuns(appended, runs, 6);

    // A sink of the test's own, since print() returns the text and drops the pointers.
    StringSink sink;
    printXml(sink, &document);
    EXPECT_EQ(sink.text,
              "<r>\n"
              "\t<AppendedData encoding=\"raw\">_ab"
              "1032547698BADCFE"
              "32107654BA98FEDC"
              "76543210FEDCBA98"
              "01"
              "</AppendedData>\n"
              "</r>\n"
              "\n");
    // Unswapped runs reach the sink straight from the caller's memory.
    EXPECT_NE(std::find(sink.pointers.begin(), sink.pointers.end(), static_cast<const void*>(plain)),
              sink.pointers.end());
}

TEST_F(XmlPrinter, ALongSwappedRunCrossesItsBufferIntact) {
    std::string input, expected;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // Makes 24000 bytes in all. The pattern repeats every 251 bytes, which shares no factor
        // with the group of 8, so a group that is lost, doubled or shifted changes the text.
        for (std::uint32_t k = 0; k < 8; ++k) input.push_back(static_cast<char>((i * 8 + k) % 251));
        for (std::uint32_t k = 8; k-- > 0;) expected.push_back(input[i * 8 + k]);
    }
    XmlNode* root = element(&document, "r");
    const XmlRun run{input.data(), input.size(), 8};
    setValueRuns(root, &run, 1);
    EXPECT_EQ(print(), "<r>" + expected + "</r>\n\n");
}

TEST_F(XmlPrinter, RunsThatCannotBeSwappedAreRefused) {
    const char bytes[] = "0123456";
    // 7 bytes leave half a group of 2 over, and 6 bytes leave half a group of 4. The last run
    // splits evenly into two groups of 3, so there it is the group size itself that is refused.
    for (const XmlRun& run : {XmlRun{bytes, 7, 2}, XmlRun{bytes, 6, 4}, XmlRun{bytes, 6, 3}}) {
        StringSink sink;
        EXPECT_THROW(sink.writeRun(run), gridquill::Error);
        // The run has to be judged before anything is written: a refusal after the first group
        // would leave text here.
        EXPECT_EQ(sink.text, "");
    }
}

}  // namespace
