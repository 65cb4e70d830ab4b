// Saving a document to a file: exact bytes, every kind of failure with its
// message, and what is left on disk afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "common/error.h"
#include "support/files.h"
#include "support/unprivileged.h"
#include "xml/file_sink.h"
#include "xml/xml_printer.h"

namespace {

using namespace gridquill::xml;
using gridquill::testing::exists;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;
using gridquill::testing::runUnprivileged;
using gridquill::testing::temporaryFilesIn;
using gridquill::testing::writeFile;
using namespace std::string_literals;

// Saves XML trees through saveXmlDocument, and in one test drives FileSink directly, then compares
// the bytes, the error text and what remains on disk. This helper turns a thrown gridquill::Error
// into its message and a normal return into "(no failure)", so one string comparison covers both
// outcomes; other exceptions pass through and fail the test. In the fixture, build makes a
// one-child document, expectedFor spells the bytes it must produce, and save writes it. The tree
// only points at its payload, so the payload has to outlive the save.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const gridquill::Error& error) {
        return error.what();
    }
    return "(no failure)";
}

// 131 is odd, so the bytes run through all 256 values before they repeat; seed 7 gives 7, 138, 13
// and so on. From 256 bytes up a payload thus holds NUL, '<' and '&', which must reach the file
// unescaped.
std::string patterned(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 256);
    return bytes;
}

class XmlFile : public ::testing::Test {
protected:
    // <r n="1">, then `payload` as the value of one child, `</r>`.
    void build(const std::string& payload) {
        // Kept in a member because the node stores only a pointer and a size; the argument may be
        // gone by the time the document is saved.
        payload_ = payload;
        root = addElement(document, &document, "r");
        addAttribute(root, newAttribute(document.arena, "n", "1", 0, 0));
        XmlNode* child = addElement(document, root, "v");
        child->value = payload_.data();
        child->valueSize = payload_.size();
    }
    // The markup adds 25 bytes to the payload, 14 before it and 11 after it, and ends in an empty
    // line. The payload goes in as it is, without escaping.
    static std::string expectedFor(const std::string& payload) {
        return "<r n=\"1\">\n\t<v>" + payload + "</v>\n</r>\n\n";
    }
    std::string save(const std::string& path) {
        return failureOf([&] { saveXmlDocument(document, path.c_str()); });
    }

    ScratchDir dir;
    XmlDocument document;
    XmlNode* root = nullptr;

private:
    std::string payload_;
};

TEST_F(XmlFile, WritesExactBytesAndTruncatesALongerFile) {
    const std::string path = dir.file("a.vtu");
    // Much longer than the new document, so old bytes left behind its end would show.
    writeFile(path, std::string(5000, 'x'));
    // The s suffix keeps the NUL as the sixth byte; a plain literal would end before it.
    build("1 2\n3\0"s);
    EXPECT_EQ(save(path), "(no failure)");
    EXPECT_EQ(readFile(path), "<r n=\"1\">\n\t<v>1 2\n3\0</v>\n</r>\n\n"s);
}

TEST_F(XmlFile, ValuesAroundTheBufferSizeArriveWhole) {
    constexpr std::size_t buffer = FileSink::kBufferSize;
    // With 14 bytes in front, a value of buffer - 20 ends 6 bytes short of one buffer, and the 11
    // closing bytes cross its end. The second size no longer fits behind the start tags, and the
    // third spans several buffers.
    for (std::size_t size : {buffer - 20, buffer, 3 * buffer + 5}) {
        SCOPED_TRACE(size);
        // A new document for each size; build would add a second root to the fixture's document.
        XmlDocument local;
        const std::string payload = patterned(size, static_cast<unsigned>(size));
        XmlNode* r = addElement(local, &local, "r");
        addAttribute(r, newAttribute(local.arena, "n", "1", 0, 0));
        XmlNode* child = addElement(local, r, "v");
        child->value = payload.data();
        child->valueSize = payload.size();
        const std::string path = dir.file("big.vtu");
        saveXmlDocument(local, path.c_str());
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole binary payload.
        EXPECT_TRUE(readFile(path) == expectedFor(payload));
    }
}

TEST_F(XmlFile, OpenFailuresNameTheFileAndTheReason) {
    build("x");
    const std::string missing = dir.file("missing/a.vtu");
    EXPECT_EQ(save(missing), "saveXmlDocument: cannot open '" + missing + "': No such file or directory");
    // The absent parent directory must not be created on the way.
    EXPECT_FALSE(exists(dir.file("missing")));

    const std::string directory = dir.path().string();
    EXPECT_EQ(save(directory), "saveXmlDocument: cannot open '" + directory + "': Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(directory));

    // A plain file in the place of a directory fails with a different reason, and has to keep its
    // bytes.
    const std::string throughFile = dir.file("plain");
    writeFile(throughFile, "keep");
    EXPECT_EQ(save(throughFile + "/a.vtu"),
              "saveXmlDocument: cannot open '" + throughFile + "/a.vtu': Not a directory");
    EXPECT_EQ(readFile(throughFile), "keep");
}

TEST_F(XmlFile, AFullDeviceReportsAWriteFailureAndIsLeftAlone) {
    struct stat before;
    // A regular file of that name would simply be written, so anything but a character device
    // skips the test.
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
    build("x");
    // Opening succeeds and writing fails here, hence "cannot write" where the test above has
    // "cannot open".
    EXPECT_EQ(save("/dev/full"), "saveXmlDocument: cannot write '/dev/full': No space left on device");
    struct stat after;
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    // Removing the path after the failure, or renaming a regular file over it, would show here;
    // the device number also rules out another device.
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// The failure of a save made by an unprivileged user.
std::optional<std::string> saveAsUser(const XmlDocument& document, const std::string& directory,
                                      const char* relativeName) {
    // An empty result means the action could not run as such a user. The name is relative to the
    // directory, and the message repeats it as given.
    return runUnprivileged(directory, [&] {
        return failureOf([&] { saveXmlDocument(document, relativeName); });
    });
}

TEST_F(XmlFile, PermissionDeniedLeavesTheDirectoryAndAnExistingFileUntouched) {
    build("new contents");
    const std::string readOnly = dir.file("ro");
    const std::string old = dir.file("old.vtu");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    writeFile(old, "old contents");
    ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
    // Other users need to pass through the scratch directory; otherwise the lookup would already
    // be denied and the modes of ro and old.vtu would not be what is tested.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    const auto inReadOnly = saveAsUser(document, dir.path().string(), "ro/a.vtu");
    if (!inReadOnly) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(*inReadOnly, "saveXmlDocument: cannot open 'ro/a.vtu': Permission denied");
    EXPECT_FALSE(exists(dir.file("ro/a.vtu")));

    const auto onReadOnlyFile = saveAsUser(document, dir.path().string(), "old.vtu");
    // The first call has shown that switching users works, so an empty result is now a failure and
    // no reason to skip.
    ASSERT_TRUE(onReadOnlyFile);
    EXPECT_EQ(*onReadOnlyFile, "saveXmlDocument: cannot open 'old.vtu': Permission denied");
    EXPECT_EQ(readFile(old), "old contents");
}

TEST_F(XmlFile, AWriteCutShortLeavesTheOldFileOrNone) {
    const std::string payload = patterned(2 * FileSink::kBufferSize + 300, 7);
    build(payload);
    const std::string expected = expectedFor(payload);
    const std::string path = dir.file("cut.vtu");
    // Inside the buffered start tags, inside the run written straight from
    // the value, and one byte short of the end (in the final flush).
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{FileSink::kBufferSize + 77},
                                std::uint64_t{expected.size() - 1}}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::to_string(limit) + (existing ? " over a file" : ""));
            // Each round starts without a file, whatever the round before left at this path.
            std::remove(path.c_str());
            if (existing) writeFile(path, "previous");
            // Set only after "previous" is written, so the limit does not cut the setup; it ends
            // with the round.
            ScopedFileByteLimit cut(limit);
            EXPECT_EQ(save(path), "saveXmlDocument: cannot write '" + path + "': No space left on device");
            EXPECT_EQ(exists(path), existing);
            if (existing) {
                EXPECT_EQ(readFile(path), "previous");
            }
            // An intact target is not enough: no partly written temporary file may stay next to
            // it.
            EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
        }
    }
    {
        // The same document passes when the limit equals its size, so the failure at size - 1 was
        // due to that one byte. The path still holds "previous" from the last round, which this
        // save replaces.
        ScopedFileByteLimit exact(expected.size());
        EXPECT_EQ(save(path), "(no failure)");
    }
    EXPECT_TRUE(readFile(path) == expected);
}

TEST_F(XmlFile, APrinterFailureAlsoRemovesTheFile) {
    root = addElement(document, &document, "r");
    const std::string big = patterned(FileSink::kBufferSize + 10, 3);
    // The first run is larger than the buffer, so a printer going run by run has already sent
    // bytes out when it meets the second, whose 3 bytes leave a remainder of 1 in groups of 2.
    const XmlRun runs[] = {{big.data(), big.size(), 0}, {"abc", 3, 2}};
    setValueRuns(root, runs, 2);
    const std::string path = dir.file("bad.vtu");
    EXPECT_EQ(save(path), "printXml: a run of 3 bytes is not a whole number of groups of 2");
    EXPECT_FALSE(exists(path));
}

TEST_F(XmlFile, DiscardLeavesAFileThatReplacedTheOneBeingWritten) {
    const std::string path = dir.file("moved.vtu");
    const std::string other = dir.file("other");
    writeFile(other, "someone else's");
    FileSink sink(path.c_str(), 3);
    sink.write("abcdef", 6);
    // Puts another file under the sink's name between write and close. close() must then fail, and
    // the discard() that follows must not delete what now stands at the path.
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_THROW(sink.close(), gridquill::Error);
    sink.discard();
    EXPECT_EQ(readFile(path), "someone else's");
}

}  // namespace
