// SPDX-License-Identifier: BSD-3-Clause
// The collection reader of restarts on its own: what other writers vary
// (quotes, order, entities, comments, extra markup) is read; what is not a
// well-formed collection, or is past a limit, is refused with the place.
#include <gtest/gtest.h>

#include "pvd_reader.h"

#include "directory_names.h"
#include "file_bytes.h"
#include "hl_error.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"

using gridquill::hl::CollectionEntry;
using gridquill::hl::CollectionLimits;
using gridquill::hl::parseCollection;

namespace {

// Neither string holds a line end, so the line numbers in expected messages count only the line
// ends a case adds itself.
const std::string head = "<VTKFile type=\"Collection\"><Collection>";
const std::string tail = "</Collection></VTKFile>";

// One line per entry, in the order the parser returned them, as time, part and file in brackets,
// so that a whole result compares as one string. The brackets make spaces and line ends in a file
// name visible.
std::string listed(const std::vector<CollectionEntry>& entries) {
    std::string out;
    for (const CollectionEntry& e : entries) {
        char time[32];
        // Nine significant digits tell any two floats apart, which is why 0.1 shows as
        // 0.100000001. Infinities print as "inf" and "-inf".
        std::snprintf(time, sizeof time, "%.9g", static_cast<double>(e.time));
        out += std::string(time) + " " + std::to_string(e.part) + " [" + e.file + "]\n";
    }
    return out;
}

// Turns the outcome into a string: the message of the error, or "(read)" when nothing was thrown.
// Only the library's Error is caught, so an exception of another type fails the test. The name
// "c.pvd" is just the label for messages; the text comes from memory.
std::string refusal(const std::string& text, const CollectionLimits& limits = {}) {
    try {
        parseCollection(text.data(), text.size(), "c.pvd", limits);
    } catch (const gridquill::hl::Error& error) {
        return error.what();
    }
    return "(read)";
}

TEST(CollectionReader, ReadsWhatWritersVary) {
    // The reason is traced on failure, and entries is the result expected in the form listed()
    // gives.
    struct Case {
        const char* why;
        std::string text;
        const char* entries;
    };
    // The second text holds four DataSet tags, but those inside Info, CDATA and the comment (times
    // 9, 8 and 7) are not entries, which leaves time 1. A missing part reads as 0. A carriage
    // return with its line feed becomes one space, while &#10; stays a line feed. Times end up as
    // floats: 1e-50 becomes 0 and 1e50 infinity. The part 2147483647 is the largest that fits in
    // 32 bits.
    const Case cases[] = {
        {"an empty collection", head + tail, ""},
        {"byte order mark, declaration, comments, instructions, CDATA and unknown elements",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a -- comment -->\n<?pi x?>"
         "<VTKFile type=\"Collection\" version=\"0.1\"><Info a=\"1\"><DataSet timestep=\"9\" "
         "file=\"nested.vtu\"/></Info><Collection><![CDATA[<DataSet timestep=\"8\" file=\"x\"/>]]>"
         "<!-- <DataSet timestep=\"7\" file=\"y\"/> --><Note>text</Note>"
         "<DataSet timestep=\"1\" file=\"a.vtu\"/></Collection></VTKFile>\n<!-- end -->\n",
         "1 0 [a.vtu]\n"},
        {"any order, either quote, space around '=', line ends inside a tag",
         head + "<DataSet\n\tfile = 'b.vtu'\r\n part=\"2\" timestep='0.5' ></DataSet>" + tail,
         "0.5 2 [b.vtu]\n"},
        {"entities and character references, one to four bytes of UTF-8",
         head + "<DataSet timestep=\"0\" file=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xE9;"
                "&#x20AC;&#x1F600;\"/>" + tail,
         "0 0 [<>&\"'AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80]\n"},
        {"literal line ends and tabs in a value read as spaces, references do not",
         head + "<DataSet timestep=\"0\" file=\"a\tb\r\nc&#10;d\"/>" + tail, "0 0 [a b c\nd]\n"},
        {"empty group and name, extra attributes",
         head + "<DataSet group=\"\" name='' timestep=\"3\" part=\"0\" file=\"c.vtu\" x=\"y\"/>" +
             tail,
         "3 0 [c.vtu]\n"},
        {"times: sign, spaces, exponents past a float's range, infinities",
         head + "<DataSet timestep=\" +1.5 \" file=\"a\"/><DataSet timestep=\"1e-50\" file=\"b\"/>"
                "<DataSet timestep=\"1e50\" file=\"c\"/><DataSet timestep=\"-inf\" file=\"d\"/>"
                "<DataSet timestep=\"0.1000000000000000055511151231257827\" file=\"e\"/>" + tail,
         "1.5 0 [a]\n0 0 [b]\ninf 0 [c]\n-inf 0 [d]\n0.100000001 0 [e]\n"},
        {"parts: negative, signed, spaced",
         head + "<DataSet timestep=\"0\" part=\"-3\" file=\"a\"/><DataSet timestep=\"0\" "
                "part=\" +7 \" file=\"b\"/><DataSet timestep=\"0\" part=\"2147483647\" file=\"c\"/>" +
             tail,
         "0 -3 [a]\n0 7 [b]\n0 2147483647 [c]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Catching inside the loop makes a refusal the failure of its own case, and the cases
        // after it still run.
        try {
            EXPECT_EQ(listed(parseCollection(c.text.data(), c.text.size(), "c.pvd")), c.entries);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST(CollectionReader, RefusesWithTheFileThePlaceAndWhatIsWrong) {
    // A complete entry with no more than the two attributes that are required, timestep and file.
    const std::string entry = "<DataSet timestep=\"0\" file=\"a\"/>";
    // The text is a std::string and goes to the parser with its length, so a case can hold a NUL
    // byte without being cut short there.
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "c.pvd: the file is empty"},
        {"  \n", "c.pvd: the file holds no element"},
        {"text" + head + tail, "c.pvd: text before the first element (line 1)"},
        {head + std::string("\0", 1) + tail, "c.pvd: the file holds a NUL byte"},
        {"<!DOCTYPE VTKFile>" + head + tail, "c.pvd: document type declarations are not read (line 1)"},
        {"<VTKFile type=\"UnstructuredGrid\"/>",
         "c.pvd: not a VTK collection (the root is not <VTKFile type=\"Collection\">) (line 1)"},
        {"<VTKFile><Collection/></VTKFile>",
         "c.pvd: not a VTK collection (the root is not <VTKFile type=\"Collection\">) (line 1)"},
        {"<VTKFile type=\"Collection\"></VTKFile>", "c.pvd: the document has no Collection element"},
        {head + tail + "<x/>", "c.pvd: content after the end of the document (line 1)"},
        {head + "\n" + entry, "c.pvd: the document is truncated (it ends inside an element)"},
        {head + "<DataSet timestep=\"0\" file=\"a", "c.pvd: the document is truncated (it ends inside an element)"},
        {head + "<!-- " + tail, "c.pvd: the document is truncated (it ends inside an element)"},
        {head + "</Colection>" + tail,
         "c.pvd: end tag </Colection> does not close <Collection> (line 1)"},
        {head + "\n<DataSet timestep=\"0\" file=\"a\" file=\"b\"/>" + tail,
         "c.pvd: attribute file given twice (line 2)"},
        {head + "<DataSet timestep=\"0\"file=\"a\"/>" + tail,
         "c.pvd: attributes without space between them (line 1)"},
        {head + "<DataSet timestep=0 file=\"a\"/>" + tail,
         "c.pvd: an attribute value without quotes (line 1)"},
        {head + "<DataSet timestep=\"0\" file=\"a<b\"/>" + tail,
         "c.pvd: a '<' inside an attribute value (line 1)"},
        {head + "<DataSet timestep=\"0\" file=\"&nbsp;\"/>" + tail,
         "c.pvd: an unknown entity: &nbsp; (line 1)"},
        {head + "<DataSet timestep=\"0\" file=\"a & b\"/>" + tail,
         "c.pvd: a '&' that starts no reference (line 1)"},
        {head + "<DataSet timestep=\"0\" file=\"&#xD800;\"/>" + tail,
         "c.pvd: a character reference to no allowed character: &#xD800; (line 1)"},
        {head + "<DataSet timestep=\"0\" file=\"&#1114112;\"/>" + tail,
         "c.pvd: a character reference to no allowed character: &#1114112; (line 1)"},
        {head + entry + "\n<DataSet timestep=\"0\" group=\"g\" file=\"b\"/>" + tail,
         "c.pvd: entry 2 has group=\"g\", which a time series cannot keep (line 2)"},
        {head + "<DataSet timestep=\"0\" name=\"Mesh\" file=\"b\"/>" + tail,
         "c.pvd: entry 1 has name=\"Mesh\", which a time series cannot keep (line 1)"},
        {head + "<DataSet file=\"b\"/>" + tail, "c.pvd: entry 1 has no timestep (line 1)"},
        {head + "<DataSet timestep=\"1\"/>" + tail, "c.pvd: entry 1 has no file (line 1)"},
        {head + "<DataSet timestep=\"1\" file=\"\"/>" + tail, "c.pvd: entry 1 has no file (line 1)"},
        {head + "<DataSet timestep=\"NaN\" file=\"a\"/>" + tail,
         "c.pvd: entry 1 has timestep=\"NaN\", which is not a number (line 1)"},
        {head + "<DataSet timestep=\"\" file=\"a\"/>" + tail,
         "c.pvd: entry 1 has timestep=\"\", which is not a number (line 1)"},
        {head + "<DataSet timestep=\"1,5\" file=\"a\"/>" + tail,
         "c.pvd: entry 1 has timestep=\"1,5\", which is not a number (line 1)"},
        {head + "<DataSet timestep=\"++1\" file=\"a\"/>" + tail,
         "c.pvd: entry 1 has timestep=\"++1\", which is not a number (line 1)"},
        {head + "<DataSet timestep=\"0\" part=\"1.5\" file=\"a\"/>" + tail,
         "c.pvd: entry 1 has part=\"1.5\", which is not a 32-bit integer (line 1)"},
        {head + "<DataSet timestep=\"0\" part=\"2147483648\" file=\"a\"/>" + tail,
         "c.pvd: entry 1 has part=\"2147483648\", which is not a 32-bit integer (line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A text that is wrongly accepted shows up as "(read)" in place of the message.
        EXPECT_EQ(refusal(c.text), c.message);
    }
}

// Entries and nesting are tried at their limit, where the text is read, and then just past it.
TEST(CollectionReader, RefusesPastItsLimits) {
    CollectionLimits limits;
    // Large enough that the other limits are met first: head, three entries and tail are 39 + 96 +
    // 23 = 158 bytes.
    limits.maxBytes = 200;
    limits.maxEntries = 2;
    limits.maxDepth = 3;
    limits.maxAttributes = 3;
    const std::string entry = "<DataSet timestep=\"0\" file=\"a\"/>";
    EXPECT_EQ(refusal(head + entry + entry + tail, limits), "(read)");
    // The third entry is the one too many, and the text is refused as a whole instead of giving
    // the first two.
    EXPECT_EQ(refusal(head + entry + entry + entry + tail, limits),
              "c.pvd: more than 2 entries (line 1)");
    // An empty element inside VTKFile, Collection and a is still read; once b holds an element of
    // its own, the nesting is too deep.
    EXPECT_EQ(refusal(head + "<a><b/></a>" + tail, limits), "(read)");
    EXPECT_EQ(refusal(head + "<a><b><c/></b></a>" + tail, limits),
              "c.pvd: elements nested deeper than 3 (line 1)");
    // Four attributes, two of them unknown: those the reader has no use for count as well.
    EXPECT_EQ(refusal(head + "<DataSet timestep=\"0\" file=\"a\" x=\"1\" y=\"2\"/>" + tail, limits),
              "c.pvd: an element with more than 3 attributes (line 1)");
    // The spaces alone would be harmless; with head and tail the text comes to 262 bytes.
    EXPECT_EQ(refusal(head + std::string(200, ' ') + tail, limits),
              "c.pvd: larger than 200 bytes, more than a collection is read");
    // The default depth holds a deep document without deep recursion.
    std::string deep = head;
    // None of these is closed, so the expected message also shows that the depth is checked on the
    // way down and not once the end is reached. The text is over 300000 bytes long, which the
    // default maxBytes has to admit for the depth to be what is reported.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_EQ(refusal(deep), "c.pvd: elements nested deeper than 64 (line 1)");
}

TEST(CollectionReader, FilesMissingUnreadableAndTooLarge) {
    gridquill::testing::ScratchDir dir;
    const std::string missing = dir.file("missing.pvd");
    // A missing file is an ordinary result, an empty optional, and not an error.
    EXPECT_FALSE(gridquill::hl::readCollectionFile(missing).has_value());
    try {
        gridquill::hl::readCollectionFile(dir.path().string());
        // Without this line a call that throws nothing would pass, because the expectation stands
        // in the handler.
        ADD_FAILURE() << "a directory was read";
    } catch (const gridquill::hl::Error& error) {
        EXPECT_EQ(std::string(error.what()), dir.path().string() + ": is a directory");
    }
    const std::string small = dir.file("small.pvd");
    gridquill::testing::writeFile(small, head + "<DataSet timestep=\"2\" file=\"x\"/>" + tail);
    const auto read = gridquill::hl::readCollectionFile(small);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(listed(*read), "2 0 [x]\n");
    // A file past the limit is refused by its size, before it is read.
    CollectionLimits limits;
    // The file is 94 bytes long, so it is past this limit although the default let it through
    // above.
    limits.maxBytes = 16;
    try {
        gridquill::hl::readCollectionFile(small, limits);
        ADD_FAILURE() << "a file past the limit was read";
    } catch (const gridquill::hl::Error& error) {
        // Messages about a file on disk start with the path as it was passed in.
        EXPECT_EQ(std::string(error.what()),
                  small + ": larger than 16 bytes, more than a collection is read");
    }
}

// The system calls and the standard-library fallbacks of listing and
// reading give the same results, so the fallback is tested where the
// system calls are used.
TEST(CollectionReader, SystemAndFallbackListingAndReadingAgree) {
    using gridquill::hl::FileRead;
    gridquill::testing::ScratchDir dir;
    for (const char* name : {"flow.pvd", "flow-0003-0.vtu", "other"})
        gridquill::testing::writeFile(dir.file(name), std::string(100, 'x'));
    // Listing has to report directories too, not only regular files.
    std::filesystem::create_directory(dir.file("sub"));
    const std::string directory = dir.path().string();
    // The order in which a directory is listed is not fixed, so the names are compared as sets.
    std::set<std::string> bySystem, byFallback;
    EXPECT_TRUE(gridquill::hl::forEachName(
        directory, [&](const std::string& name) { bySystem.insert(name); }));
    EXPECT_TRUE(gridquill::hl::forEachNameByFilesystem(
        directory, [&](const std::string& name) { byFallback.insert(name); }));
    // Bare names without the directory in front, and without "." and "..".
    const std::set<std::string> all{"flow.pvd", "flow-0003-0.vtu", "other", "sub"};
    EXPECT_EQ(bySystem, all);
    EXPECT_EQ(byFallback, all);
    const auto ignore = [](const std::string&) {};
    // A directory that cannot be listed gives false and no exception.
    EXPECT_FALSE(gridquill::hl::forEachName(dir.file("missing"), ignore));
    EXPECT_FALSE(gridquill::hl::forEachNameByFilesystem(dir.file("missing"), ignore));

    // Both functions go through the same checks. The braced list needs one pointer type, so their
    // signatures have to stay the same.
    for (const auto read : {&gridquill::hl::readFileBytes, &gridquill::hl::readFileBytesByStream}) {
        std::string bytes;
        int error = 0;
        // The limit is inclusive: 100 bytes pass a limit of 100, and the same file is tooLarge at
        // 99.
        EXPECT_EQ(read(dir.file("other"), 100, bytes, error), FileRead::ok);
        EXPECT_EQ(bytes, std::string(100, 'x'));
        EXPECT_EQ(read(dir.file("other"), 99, bytes, error), FileRead::tooLarge);
        // Cleared so that the code checked below can only come from the call that follows.
        error = 0;
        EXPECT_EQ(read(dir.file("missing"), 99, bytes, error), FileRead::cannotOpen);
#ifndef _WIN32
        // The errno value is expected of the stream version as well, but not on Windows.
        EXPECT_EQ(error, ENOENT);
#endif
    }
}

}  // namespace
