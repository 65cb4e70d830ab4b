// SPDX-License-Identifier: BSD-3-Clause
// Reading a collection's entries through the exports: what the file says,
// in its order, and a message that names the file and the entry at fault.
#include <gtest/gtest.h>

#include <gridquill_hl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace {

using gridquill::testing::ScratchDir;
using gridquill::testing::writeFile;

// Writes small .pvd files into a scratch directory, reads them back through gqhlCollectionRead and
// compares either the listed entries or the error text. A successful read yields a handle that is
// listed, shared between threads and then freed once they are joined. Failing reads are checked
// for their message and for leaving the caller's pointer as it was.
std::string lastError() {
    const char* message = nullptr;
    return gqhlGetLastErrorMessage(&message) ? message : "";
}

// Holds its own copy of the file name, so a list stays usable apart from the collection. Times are
// compared exactly, without a tolerance.
struct Entry {
    double time;
    std::int32_t part;
    std::string file;
    bool operator==(const Entry& other) const {
        return time == other.time && part == other.part && file == other.file;
    }
};

// Time and part start at -1, so a value the call did not fill in shows up as a mismatch instead of
// passing for a real 0.
std::vector<Entry> entries(const GqhlCollection* collection) {
    std::vector<Entry> out;
    for (std::uint64_t i = 0; i < gqhlCollectionSize(collection); ++i) {
        Entry e{-1, -1, ""};
        const char* file = nullptr;
        EXPECT_TRUE(gqhlCollectionEntry(collection, i, &e.time, &e.part, &file)) << lastError();
        e.file = file ? file : "";
        out.push_back(e);
    }
    return out;
}

TEST(HlCollection, EntriesComeInTheFilesOrderWithTheirTimesAsFloats) {
    ScratchDir dir;
    const std::string path = dir.file("run.pvd");
    // Another writer's form: a declaration, single quotes, an entity, a
    // part left out, attributes in another order.
    writeFile(path,
              "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\">\n"
              "<Collection>\n"
              "  <DataSet timestep=\"0.1\" part=\"0\" file=\"a-0.vtu\"/>\n"
              "  <DataSet file='b&amp;c.vtu' timestep='0.1' part='1'/>\n"
              "  <DataSet timestep=\"-2.5e1\" file=\"sub/d.vtu\"/>\n"
              "</Collection>\n</VTKFile>\n");
    GqhlCollection* collection = nullptr;
    ASSERT_TRUE(gqhlCollectionRead(path.c_str(), &collection)) << lastError();
    // 0.1 has no exact binary form, so the float nearest to it, widened to double, differs from
    // the double 0.1 and the cast is needed for equality. -2.5e1 is exactly -25 in both. The entry
    // without a part is expected as part 0.
    const std::vector<Entry> expected = {{static_cast<double>(0.1f), 0, "a-0.vtu"},
                                         {static_cast<double>(0.1f), 1, "b&c.vtu"},
                                         {-25.0, 0, "sub/d.vtu"}};
    EXPECT_EQ(entries(collection), expected);
    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(gqhlCollectionEntry(collection, 3, nullptr, nullptr, nullptr));
    EXPECT_EQ(lastError(), "gqhlCollectionEntry: entry 3 is past the last (3 entries)");
    // The handle is read-only: threads read it at once.
    std::vector<std::thread> readers;
    // Sized before the threads start, so each writes only to its own element and the vector never
    // reallocates under them.
    std::vector<std::vector<Entry>> seen(4);
    for (auto& s : seen) readers.emplace_back([&s, collection] { s = entries(collection); });
    for (auto& t : readers) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, expected);
    gqhlCollectionFree(collection);
}

TEST(HlCollection, ARefusedFileNamesItselfAndLeavesTheHandleAlone) {
    ScratchDir dir;
    struct Case {
        const char* bytes;  // nullptr: no file
        std::string message;
    };
    const std::string path = dir.file("c.pvd");
    const std::vector<Case> cases = {
        {nullptr, path + ": no such file"},
        {"", path + ": the file is empty"},
        {"<VTKFile type=\"Collection\"><Collection><DataSet timestep=\"x\" file=\"a.vtu\"/>"
         "</Collection></VTKFile>",
         path + ": entry 1 has timestep=\"x\", which is not a number (line 1)"},
        {"<VTKFile type=\"Collection\"><Collection><DataSet timestep=\"0\" file=\"a.vtu\"/>",
         path + ": the document is truncated"},
        {"<VTKFile type=\"UnstructuredGrid\"/>",
         path + ": not a VTK collection (the root is not <VTKFile type=\"Collection\">) (line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Clears the file of the previous case, so that a case without bytes really finds none.
        // Removing a path that does not exist is not an error.
        std::filesystem::remove(path);
        if (c.bytes) writeFile(path, c.bytes);
        // Any non-null address serves as a marker here; the test only compares it, to show that a
        // failed read does not overwrite the caller's pointer.
        GqhlCollection* kept = reinterpret_cast<GqhlCollection*>(&dir);
        EXPECT_FALSE(gqhlCollectionRead(path.c_str(), &kept));
        EXPECT_EQ(kept, reinterpret_cast<GqhlCollection*>(&dir));
        // Compares only the start of the message, so further detail may follow the expected text.
        EXPECT_EQ(lastError().substr(0, c.message.size()), c.message);
    }
    GqhlCollection* none = nullptr;
    EXPECT_FALSE(gqhlCollectionRead("", &none));
    EXPECT_EQ(lastError(), "gqhlCollectionRead: no .pvd path is given");
    // The file left by the last case would be refused as well, so this message shows that the null
    // pointer is reported ahead of the file's content.
    EXPECT_FALSE(gqhlCollectionRead(path.c_str(), nullptr));
    EXPECT_EQ(lastError(), "gqhlCollectionRead: collection pointer is null");
    // A null collection counts as empty, refuses every entry asked for here, and may be passed to
    // the free call.
    EXPECT_EQ(gqhlCollectionSize(nullptr), 0u);
    EXPECT_FALSE(gqhlCollectionEntry(nullptr, 0, nullptr, nullptr, nullptr));
    gqhlCollectionFree(nullptr);
}

}  // namespace
