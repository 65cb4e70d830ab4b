// SPDX-License-Identifier: BSD-3-Clause
// Saving a document to a file: exact bytes, every kind of failure with its
// message, and what is left on disk afterwards.
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "file/file_sink.h"
#include "support/files.h"
#if !defined(_WIN32)
#include "file/process_tree.h"
#include "support/private_dev.h"
#include "support/unprivileged.h"
#endif
#include "xml/xml_save.h"

namespace {

using namespace gridquill::file;
using namespace gridquill::xml;
using gridquill::testing::exists;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;
using gridquill::testing::temporaryFilesIn;
#if !defined(_WIN32)
using gridquill::testing::runUnprivileged;
using gridquill::testing::withPrivateDev;
#endif
using gridquill::testing::writeFile;
using namespace std::string_literals;

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const gridquill::Error& error) {
        return error.what();
    }
    return "(no failure)";
}

std::string patterned(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 256);
    return bytes;
}

class FileSave : public ::testing::Test {
protected:
    // <r n="1">, then `payload` as the value of one child, `</r>`.
    void build(const std::string& payload) {
        payload_ = payload;
        root = addElement(document, &document, "r");
        addAttribute(root, newAttribute(document.arena, "n", "1", 0, 0));
        XmlNode* child = addElement(document, root, "v");
        child->value = payload_.data();
        child->valueSize = payload_.size();
    }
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

TEST_F(FileSave, WritesExactBytesAndTruncatesALongerFile) {
    const std::string path = dir.file("a.vtu");
    writeFile(path, std::string(5000, 'x'));
    build("1 2\n3\0"s);
    EXPECT_EQ(save(path), "(no failure)");
    EXPECT_EQ(readFile(path), "<r n=\"1\">\n\t<v>1 2\n3\0</v>\n</r>\n\n"s);
}

TEST_F(FileSave, ValuesAroundTheBufferSizeArriveWhole) {
    constexpr std::size_t buffer = FileSink::kBufferSize;
    for (std::size_t size : {buffer - 20, buffer, 3 * buffer + 5}) {
        SCOPED_TRACE(size);
        XmlDocument local;
        const std::string payload = patterned(size, static_cast<unsigned>(size));
        XmlNode* r = addElement(local, &local, "r");
        addAttribute(r, newAttribute(local.arena, "n", "1", 0, 0));
        XmlNode* child = addElement(local, r, "v");
        child->value = payload.data();
        child->valueSize = payload.size();
        const std::string path = dir.file("big.vtu");
        saveXmlDocument(local, path.c_str());
        EXPECT_TRUE(readFile(path) == expectedFor(payload));
    }
}

// The POSIX reasons, users and kinds of file; the Windows forms of these
// cases are in file_sink_windows_test.cpp.
#if defined(_WIN32)
TEST(FileSavePosix, OpenFailuresAndPermissions) {
    GTEST_SKIP() << "POSIX reasons, modes and an unprivileged user made with fork and setuid";
}
#else
TEST_F(FileSave, OpenFailuresNameTheFileAndTheReason) {
    build("x");
    const std::string missing = dir.file("missing/a.vtu");
    EXPECT_EQ(save(missing), "saveXmlDocument: cannot open '" + missing + "': No such file or directory");
    EXPECT_FALSE(exists(dir.file("missing")));

    const std::string directory = dir.path().string();
    EXPECT_EQ(save(directory), "saveXmlDocument: cannot open '" + directory + "': Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(directory));

    const std::string throughFile = dir.file("plain");
    writeFile(throughFile, "keep");
    EXPECT_EQ(save(throughFile + "/a.vtu"),
              "saveXmlDocument: cannot open '" + throughFile + "/a.vtu': Not a directory");
    EXPECT_EQ(readFile(throughFile), "keep");

    // Links are followed by hand, as many as the kernel would: forty in a
    // row lead to the file, and a loop gives up.
    const std::string chainEnd = dir.file("end.vtu");
    std::string previous = chainEnd;
    for (int i = 1; i <= 40; ++i) {
        const std::string next = dir.file("chain" + std::to_string(i));
        ASSERT_EQ(::symlink(previous.c_str(), next.c_str()), 0);
        previous = next;
    }
    EXPECT_EQ(save(previous), "(no failure)");
    EXPECT_EQ(readFile(chainEnd), expectedFor("x"));
    const std::string loop = dir.file("loop");
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
    EXPECT_EQ(save(loop), "saveXmlDocument: cannot open '" + loop + "': Too many levels of symbolic links");
    EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
}

// The failure of a save made by an unprivileged user.
std::optional<std::string> saveAsUser(const XmlDocument& document, const std::string& directory,
                                      const char* relativeName) {
    return runUnprivileged(directory, [&] {
        return failureOf([&] { saveXmlDocument(document, relativeName); });
    });
}

TEST_F(FileSave, PermissionDeniedLeavesTheDirectoryAndAnExistingFileUntouched) {
    build("new contents");
    const std::string readOnly = dir.file("ro");
    const std::string old = dir.file("old.vtu");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    writeFile(old, "old contents");
    ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    const auto inReadOnly = saveAsUser(document, dir.path().string(), "ro/a.vtu");
    if (!inReadOnly) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(*inReadOnly, "saveXmlDocument: cannot open 'ro/a.vtu': Permission denied");
    EXPECT_FALSE(exists(dir.file("ro/a.vtu")));

    const auto onReadOnlyFile = saveAsUser(document, dir.path().string(), "old.vtu");
    ASSERT_TRUE(onReadOnlyFile);
    EXPECT_EQ(*onReadOnlyFile, "saveXmlDocument: cannot open 'old.vtu': Permission denied");
    EXPECT_EQ(readFile(old), "old contents");
}
#endif

TEST_F(FileSave, AWriteCutShortLeavesTheOldFileOrNone) {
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
            std::remove(path.c_str());
            if (existing) writeFile(path, "previous");
            ScopedFileByteLimit cut(limit);
            EXPECT_EQ(save(path), "saveXmlDocument: cannot write '" + path + "': No space left on device");
            EXPECT_EQ(exists(path), existing);
            if (existing) {
                EXPECT_EQ(readFile(path), "previous");
            }
            EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
        }
    }
    {
        ScopedFileByteLimit exact(expected.size());
        EXPECT_EQ(save(path), "(no failure)");
    }
    EXPECT_TRUE(readFile(path) == expected);
}

TEST_F(FileSave, APrinterFailureAlsoRemovesTheFile) {
    root = addElement(document, &document, "r");
    const std::string big = patterned(FileSink::kBufferSize + 10, 3);
    const XmlRun runs[] = {{big.data(), big.size(), 0}, {"abc", 3, 2}};
    setValueRuns(root, runs, 2);
    const std::string path = dir.file("bad.vtu");
    EXPECT_EQ(save(path), "printXml: a run of 3 bytes is not a whole number of groups of 2");
    EXPECT_FALSE(exists(path));
}

#if defined(_WIN32)
TEST(FileSavePosix, KindsOfNames) {
    GTEST_SKIP() << "symbolic and hard links, access lists, owners and groups, FIFOs, /dev and "
                    "/proc, unprivileged users: POSIX calls";
}
#else
bool setAccessList(const std::string& path);

// Someone else's file put at the name during the write is left alone, both
// by a write that replaces (its temporary file goes) and by one in place
// (a file with an access list: the cut file is removed only while the name
// still leads to it).
TEST_F(FileSave, DiscardLeavesAFileThatReplacedTheOneBeingWritten) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replacing");
        const std::string path = dir.file("moved.vtu");
        const std::string other = dir.file("other");
        std::remove(path.c_str());
        if (inPlace) {
            writeFile(path, "old");
            if (!setAccessList(path)) {
                std::printf("[  skipped ] in place: no access lists here\n");
                continue;
            }
        }
        writeFile(other, "someone else's");
        FileSink sink(path.c_str(), 3);
        EXPECT_EQ(sink.file().mode(), inPlace ? OutputFile::Mode::InPlace : OutputFile::Mode::Replace);
        sink.write("abcdef", 6);
        ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        EXPECT_THROW(sink.close(), gridquill::Error);
        sink.discard();
        EXPECT_EQ(readFile(path), "someone else's");
        EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
    }
}

// ---------------------------------------------------------------------------
// Where the bytes go for each kind of name, and what a failed save leaves.

struct stat statOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) status.st_ino = 0;
    return status;
}

bool isLink(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A POSIX access list that grants one more user (nobody) write access.
bool setAccessList(const std::string& path) {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, 0xffffffffu}, {0x02, 6, 65534}, {0x04, 4, 0xffffffffu},
                             {0x10, 6, 0xffffffffu}, {0x20, 4, 0xffffffffu}};
    std::string blob(reinterpret_cast<const char*>(&version), sizeof version);
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(path.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0) == 0;
}

bool hasAccessList(const std::string& path) {
    return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

// A group of this process other than its own, to see that a replaced file
// keeps its group; root can give any.
std::optional<gid_t> otherGroup() {
    if (::geteuid() == 0) return gid_t{65534};
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] != ::getegid()) return groups[i];
    }
    return std::nullopt;
}

// What the file that a name leads to should be after a save.
enum class Outcome {
    Created,   // a new file where there was none
    Replaced,  // a new file, renamed over the old one
    InPlace,   // the same file, rewritten
};

class FileSaveNames : public FileSave {
protected:
    void TearDown() override {
        if (reader_.joinable()) reader_.join();
    }

    // A FIFO whose reader takes everything, or closes after `keep` bytes.
    std::string fifo(const std::string& name, std::size_t keep = SIZE_MAX) {
        const std::string path = dir.file(name);
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
        read_.clear();
        reader_ = std::thread([this, path, keep] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            char buffer[65536];
            ssize_t count;
            while (read_.size() < keep && (count = ::read(fd, buffer, sizeof buffer)) > 0) {
                read_.append(buffer, static_cast<std::size_t>(count));
            }
            ::close(fd);
        });
        return path;
    }
    std::string readByTheReader() {
        reader_.join();
        return read_;
    }

    std::string scratch(const std::string& name, const std::string& bytes = "old contents") {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    std::thread reader_;
    std::string read_;
};

TEST_F(FileSaveNames, EachKindOfNameGetsTheWholeDocumentWhereItLeads) {
    const std::string payload = patterned(FileSink::kBufferSize + 999, 5);
    build(payload);
    const std::string expected = expectedFor(payload);
    const std::string longName(250, 'n');
    std::optional<gid_t> group = otherGroup();
    std::string checkedPath;  // where the document is read back

    struct NameCase {
        const char* what;
        // The name to save to, with checkedPath set; "" when this machine
        // cannot make the case.
        std::function<std::string()> prepare;
        Outcome outcome;
        std::function<void()> check = {};
        std::function<std::string()> written = {};
    };
    const NameCase cases[] = {
        {"a missing name", [&] { return checkedPath = dir.file("new.vtu"); }, Outcome::Created},
        {"a regular file, mode 0640, another group of the user",
         [&] {
             checkedPath = scratch("plain.vtu");
             ::chmod(checkedPath.c_str(), 0640);
             if (group) {
                 EXPECT_EQ(::chown(checkedPath.c_str(), static_cast<uid_t>(-1), *group), 0);
             }
             return checkedPath;
         },
         Outcome::Replaced,
         [&] {
             EXPECT_EQ(statOf(checkedPath).st_mode & 07777, 0640u);
             if (group) {
                 EXPECT_EQ(statOf(checkedPath).st_gid, *group);
             }
         }},
        {"a symbolic link to a file",
         [&] {
             checkedPath = scratch("target.vtu");
             EXPECT_EQ(::symlink("target.vtu", dir.file("link.vtu").c_str()), 0);
             return dir.file("link.vtu");
         },
         Outcome::Replaced, [&] { EXPECT_TRUE(isLink(dir.file("link.vtu"))); }},
        {"a dangling symbolic link",
         [&] {
             checkedPath = dir.file("made.vtu");
             EXPECT_EQ(::symlink(checkedPath.c_str(), dir.file("dangling.vtu").c_str()), 0);
             return dir.file("dangling.vtu");
         },
         Outcome::Created, [&] { EXPECT_TRUE(isLink(dir.file("dangling.vtu"))); }},
        {"a file with a second hard link",
         [&] {
             checkedPath = scratch("linked.vtu");
             EXPECT_EQ(::link(checkedPath.c_str(), dir.file("other-link").c_str()), 0);
             return checkedPath;
         },
         Outcome::InPlace,
         [&] { EXPECT_TRUE(readFile(dir.file("other-link")) == expected); }},
        {"a file with an access list",
         [&] {
             checkedPath = scratch("listed.vtu");
             return setAccessList(checkedPath) ? checkedPath : std::string();
         },
         Outcome::InPlace, [&] { EXPECT_TRUE(hasAccessList(checkedPath)); }},
        {"a file of another owner",
         [&] {
             checkedPath = scratch("theirs.vtu");
             return ::geteuid() == 0 && ::chown(checkedPath.c_str(), 65534, 65534) == 0
                        ? checkedPath
                        : std::string();
         },
         Outcome::InPlace, [&] { EXPECT_EQ(statOf(checkedPath).st_uid, 65534u); }},
        {"a name of 250 bytes", [&] { return checkedPath = dir.file(longName); }, Outcome::Created},
        {"a name of 250 bytes over a file", [&] { return checkedPath = scratch(longName); },
         Outcome::Replaced},
        {"a FIFO whose reader reads all",
         [&] {
             checkedPath = "";
             return fifo("fifo");
         },
         Outcome::InPlace, {}, [&] { return readByTheReader() == expected ? std::string() : "differs"; }},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.prepare();
        if (name.empty()) {
            std::printf("[  skipped ] %s: not possible here\n", c.what);
            continue;
        }
        const ino_t before = checkedPath.empty() ? 0 : statOf(checkedPath).st_ino;
        EXPECT_EQ(save(name), "(no failure)");
        if (c.check) c.check();
        if (c.written) {
            EXPECT_EQ(c.written(), "");
        } else {
            const std::string got = readFile(checkedPath);
            EXPECT_TRUE(got == expected) << got.size() << " bytes, not " << expected.size() << "; starting "
                                         << got.substr(0, 40);
        }
        if (!checkedPath.empty()) {
            const ino_t after = statOf(checkedPath).st_ino;
            EXPECT_NE(after, 0u);
            if (c.outcome == Outcome::InPlace) {
                EXPECT_EQ(after, before) << "the file was replaced";
            }
            if (c.outcome == Outcome::Replaced) {
                EXPECT_NE(after, before) << "the file was rewritten";
            }
            if (c.outcome == Outcome::Created) {
                EXPECT_EQ(before, 0u);
            }
        }
        EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
    }
}

// A save cut short by a full disk: a replaced name keeps its old file, a
// file written in place is removed when it has one link and emptied when
// it has more.
TEST_F(FileSaveNames, ACutSaveLeavesTheOldFileOrNothingOfTheDocument) {
    build(patterned(FileSink::kBufferSize * 2, 9));
    std::string checkedPath;
    enum class Left { Absent, Old, Empty };
    struct CutCase {
        const char* what;
        std::function<std::string()> prepare;
        Left left;
        std::function<void()> check = {};
    };
    const CutCase cases[] = {
        {"a missing name", [&] { return checkedPath = dir.file("new.vtu"); }, Left::Absent},
        {"a regular file", [&] { return checkedPath = scratch("plain.vtu"); }, Left::Old},
        {"a symbolic link to a file",
         [&] {
             checkedPath = scratch("target.vtu");
             EXPECT_EQ(::symlink("target.vtu", dir.file("link.vtu").c_str()), 0);
             return dir.file("link.vtu");
         },
         Left::Old, [&] { EXPECT_TRUE(isLink(dir.file("link.vtu"))); }},
        {"a file with a second hard link",
         [&] {
             checkedPath = scratch("linked.vtu");
             EXPECT_EQ(::link(checkedPath.c_str(), dir.file("other-link").c_str()), 0);
             return checkedPath;
         },
         Left::Empty, [&] { EXPECT_EQ(readFile(dir.file("other-link")), ""); }},
        {"a file with an access list",
         [&] {
             checkedPath = scratch("listed.vtu");
             return setAccessList(checkedPath) ? checkedPath : std::string();
         },
         Left::Absent},
    };
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{FileSink::kBufferSize + 5}}) {
        for (const CutCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", cut after " + std::to_string(limit));
            const std::string name = c.prepare();
            if (name.empty()) {
                std::printf("[  skipped ] %s: not possible here\n", c.what);
                continue;
            }
            {
                ScopedFileByteLimit cut(limit);
                EXPECT_EQ(save(name), "saveXmlDocument: cannot write '" + name + "': No space left on device");
            }
            if (c.check) c.check();
            EXPECT_EQ(exists(checkedPath), c.left != Left::Absent);
            if (c.left == Left::Old) {
                EXPECT_EQ(readFile(checkedPath), "old contents");
            }
            if (c.left == Left::Empty) {
                EXPECT_EQ(readFile(checkedPath), "");
            }
            EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
            std::filesystem::remove_all(dir.path());
            std::filesystem::create_directory(dir.path());
        }
    }
}

// Devices are written in place and kept. /dev/stdout, sent to a file,
// leads through /proc/self/fd/1 to the host's descriptor 1, which is
// written at its offset, after what the host wrote before, as a shell's
// redirection would; a failure there leaves the bytes written and says so.
// /dev/stdin, open for reading only, is refused and its file kept.
TEST_F(FileSaveNames, DevicesAndTheHostsOwnDescriptorsAreWrittenWhereTheyAre) {
    build("payload");
    const std::string output = dir.file("standard output");
    const std::string input = dir.file("standard input");
    const auto report = withPrivateDev([&] {
        std::string lines;
        const auto line = [&](const std::string& text) { lines += text + "\n"; };
        line(save("/dev/null"));
        line(save("/dev/full"));
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::close(out);
        writeFile(input, "input\n");
        const int in = ::open(input.c_str(), O_RDONLY);
        ::dup2(in, 0);
        ::close(in);
        const ino_t before = statOf(output).st_ino;
        line(::write(1, "host line\n", 10) == 10 ? "host wrote" : "host failed");
        line(save("/dev/stdout"));
        line(::write(1, "after\n", 6) == 6 ? "host wrote" : "host failed");
        {
            ScopedFileByteLimit cut(10);
            line(save("/dev/stdout"));
        }
        line(save("/dev/stdin"));
        line(statOf(output).st_ino == before ? "same file" : "replaced");
        line(isLink("/dev/stdout") && isLink("/dev/stdin") ? "links kept" : "links lost");
        struct stat null, full;
        line(::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && ::stat("/dev/full", &full) == 0 &&
                     S_ISCHR(full.st_mode)
                 ? "devices kept"
                 : "devices lost");
        line(std::to_string(temporaryFilesIn("/dev").size() + temporaryFilesIn(dir.path().string()).size()) +
             " left");
        return lines;
    });
    ASSERT_TRUE(report);
    if (report->rfind("skip: ", 0) == 0) GTEST_SKIP() << *report;
    EXPECT_EQ(*report,
              "(no failure)\n"
              "saveXmlDocument: cannot write '/dev/full': No space left on device\n"
              "host wrote\n(no failure)\nhost wrote\n"
              "saveXmlDocument: cannot write '/dev/stdout': No space left on device; a partial "
              "document of 10 bytes was left\n"
              "saveXmlDocument: cannot open '/dev/stdin': descriptor 0 is not open for writing\n"
              "same file\nlinks kept\ndevices kept\n0 left\n");
    EXPECT_EQ(readFile(output), "host line\n<r n=\"1\">\n\t<v>payload</v>\n</r>\n\nafter\n<r n=\"1\">\n");
    EXPECT_EQ(readFile(input), "input\n");
}

// Every name that stands for a descriptor of the process, whichever way it
// is spelled, is written through that descriptor: at its offset (or at the
// end, for one opened to append), never truncated, and the host's next
// bytes follow the document. A cut write leaves what reached the file.
TEST_F(FileSaveNames, ANameForAHeldDescriptorIsWrittenThroughIt) {
    build("payload");
    const std::string doc = "<r n=\"1\">\n\t<v>payload</v>\n</r>\n\n";
    const std::string path = dir.file("held");
    const std::string link = dir.file("link.vtu");
    struct HeldCase {
        const char* what;
        std::string name;
        int flags;
        std::uint64_t limit;
        const char* message;
        std::string left;
    };
    const HeldCase cases[] = {
        {"/proc/self/fd", "/proc/self/fd/20", O_WRONLY, FileSink::kNoByteLimit, "(no failure)",
         "host\n" + doc + "after\n"},
        {"/dev/fd, read and write", "/dev/fd/20", O_RDWR, FileSink::kNoByteLimit, "(no failure)",
         "host\n" + doc + "after\n"},
        {"a link to /proc/thread-self/fd, appending", link, O_WRONLY | O_APPEND, FileSink::kNoByteLimit,
         "(no failure)", "host\n" + doc + "after\n"},
        {"the process's own number", "/proc/PID/fd/20", O_WRONLY, FileSink::kNoByteLimit, "(no failure)",
         "host\n" + doc + "after\n"},
        {"cut after 10 bytes", "/proc/self/fd/20", O_WRONLY, 10,
         "saveXmlDocument: cannot write '/proc/self/fd/20': No space left on device; a partial "
         "document of 10 bytes was left",
         "host\n<r n=\"1\">\nafter\n"},
        {"cut before the first byte", "/proc/self/fd/20", O_WRONLY, 0,
         "saveXmlDocument: cannot write '/proc/self/fd/20': No space left on device", "host\nafter\n"},
        {"open for reading only", "/dev/fd/20", O_RDONLY, FileSink::kNoByteLimit,
         "saveXmlDocument: cannot open '/dev/fd/20': descriptor 20 is not open for writing", "host\n"},
    };
    ASSERT_EQ(::symlink("/proc/thread-self/fd/20", link.c_str()), 0);
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.name.rfind("/dev/fd/", 0) == 0 && !exists("/dev/fd")) {
            std::printf("[  skipped ] %s: no /dev/fd here\n", c.what);
            continue;
        }
        writeFile(path, "host\n");
        const ino_t before = statOf(path).st_ino;
        const auto message = gridquill::testing::runInChild([&] {
            const int fd = ::open(path.c_str(), c.flags);
            if (fd < 0 || ::dup2(fd, 20) != 20 || ::lseek(20, 0, SEEK_END) < 0) return std::string("no descriptor");
            ::close(fd);
            ScopedFileByteLimit cut(c.limit);
            std::string name = c.name;
            if (name.find("PID") != std::string::npos) name.replace(6, 3, std::to_string(::getpid()));
            const std::string got = save(name);
            if ((c.flags & O_ACCMODE) != O_RDONLY && ::write(20, "after\n", 6) != 6) return got + " (no after)";
            return got;
        });
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, c.message);
        EXPECT_EQ(readFile(path), c.left);
        EXPECT_EQ(statOf(path).st_ino, before);
        EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
    }
}

// A regular file with one link is replaced by rename wherever it lives,
// /dev/shm (a tmpfs under /dev) included; a name that passes through the
// process tree (/proc/self/cwd, /proc/thread-self/root) is written in place,
// whatever its file turns out to be.
TEST_F(FileSaveNames, NamesAreJudgedByWhatTheyAreNotByWhereTheyLive) {
    build("payload");
    const std::string doc = "<r n=\"1\">\n\t<v>payload</v>\n</r>\n\n";
    std::string shared = "/dev/shm/gridquill-test-XXXXXX";
    if (::mkdtemp(shared.data()) == nullptr) GTEST_SKIP() << "no /dev/shm here";
    struct Removed {
        std::string path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{shared};
    const std::string inShared = shared + "/plain.vtu";
    const std::string inScratch = dir.file("plain.vtu");
    struct TreeCase {
        const char* what;
        std::string name;
        std::string file;  // where the name leads
        Outcome outcome;
        std::string workingDirectory = {};  // the scratch directory where empty
        bool held = false;                  // the file is held open as descriptor 37
    };
    const TreeCase cases[] = {
        {"a file in /dev/shm", inShared, inShared, Outcome::Replaced},
        {"a new name in /dev/shm", shared + "/new.vtu", shared + "/new.vtu", Outcome::Created},
        {"through /proc/self/cwd", "/proc/self/cwd/plain.vtu", inScratch, Outcome::InPlace},
        {"through /proc/thread-self/root", "/proc/thread-self/root" + inScratch, inScratch, Outcome::InPlace},
        // No link and no ".." in the name, yet every step is in the tree:
        // the held file, not one renamed over the file the link shows.
        {"a held descriptor named from a working directory in the tree", "fd/37", inScratch,
         Outcome::InPlace, "/proc/self", true},
        {"a held descriptor named through /./proc", "/./proc/self/fd/37", inScratch, Outcome::InPlace, {},
         true},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.outcome != Outcome::Created) writeFile(c.file, "old contents");
        const ino_t before = statOf(c.file).st_ino;
        const auto message = gridquill::testing::runInChild([&] {
            if (c.held) {
                const int fd = ::open(c.file.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0 || ::dup2(fd, 37) != 37) return std::string("no descriptor 37");
            }
            const std::string at = c.workingDirectory.empty() ? dir.path().string() : c.workingDirectory;
            return ::chdir(at.c_str()) == 0 ? save(c.name) : std::string("no chdir");
        });
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, "(no failure)");
        EXPECT_EQ(readFile(c.file), doc);
        const ino_t after = statOf(c.file).st_ino;
        if (c.outcome == Outcome::InPlace) {
            EXPECT_EQ(after, before);
        } else if (c.outcome == Outcome::Replaced) {
            EXPECT_NE(after, before);
        } else {
            EXPECT_EQ(before, 0u);
        }
    }
    // A cut write in /dev/shm keeps the old file, as on any other disk.
    writeFile(inShared, "old contents");
    {
        ScopedFileByteLimit cut(5);
        EXPECT_EQ(save(inShared), "saveXmlDocument: cannot write '" + inShared + "': No space left on device");
    }
    EXPECT_EQ(readFile(inShared), "old contents");
    EXPECT_TRUE(temporaryFilesIn(shared).empty());
    EXPECT_TRUE(temporaryFilesIn(dir.path().string()).empty());
}

// The process tree is told by the file system: both ways of telling agree
// on its directories and on others, /dev and its tmpfs among them.
TEST(ProcessTree, IsToldByTheFileSystemNotByTheName) {
    const struct {
        const char* directory;
        bool inTree;
    } cases[] = {{"/proc", true}, {"/proc/self/fd", true}, {"/dev/fd", true}, {"/proc/self/cwd", false},
                 {"/", false},    {"/dev", false},         {"/dev/shm", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        const int fd = ::open(c.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            std::printf("[  skipped ] %s: not here\n", c.directory);
            continue;
        }
        EXPECT_EQ(inProcessTree(fd), c.inTree);
        EXPECT_EQ(inProcessTreeByDevice(fd), c.inTree);
        ::close(fd);
    }
}

TEST_F(FileSaveNames, AReaderThatClosesEarlyFailsTheSaveWithBrokenPipe) {
    build(patterned(4 * FileSink::kBufferSize, 2));
    const std::string path = fifo("fifo", 100);
    EXPECT_EQ(save(path), "saveXmlDocument: cannot write '" + path + "': Broken pipe");
    reader_.join();
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Permissions as an unprivileged user: a file the user made read-only is
// refused and kept; a writable file in a directory where no file can be
// made is written in place, and emptied, not removed, when the save fails.
TEST_F(FileSaveNames, AReadOnlyDirectoryHoldingAWritableFileIsWrittenInPlace) {
    build("new contents");
    const std::string readOnly = dir.file("ro");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    const std::string inside = readOnly + "/a.vtu";
    writeFile(inside, "old contents");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(inside.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    // Opened again at the end, so that the scratch directory can go also
    // when the tests do not run as root.
    struct Reopen {
        std::string path;
        ~Reopen() { ::chmod(path.c_str(), 0755); }
    } reopen{readOnly};
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const ino_t before = statOf(inside).st_ino;

    const auto written = saveAsUser(document, dir.path().string(), "ro/a.vtu");
    if (!written) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(*written, "(no failure)");
    EXPECT_EQ(readFile(inside), expectedFor("new contents"));
    EXPECT_EQ(statOf(inside).st_ino, before);

    const auto cut = runUnprivileged(dir.path().string(), [&] {
        ScopedFileByteLimit limit(3);
        return failureOf([&] { saveXmlDocument(document, "ro/a.vtu"); });
    });
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, "saveXmlDocument: cannot write 'ro/a.vtu': No space left on device");
    EXPECT_EQ(readFile(inside), "");
    EXPECT_TRUE(temporaryFilesIn(readOnly).empty());
}

TEST_F(FileSaveNames, ARenameThatFailsIsReportedAndLeavesNoTemporaryFile) {
    const std::string path = dir.file("a.vtu");
    FileSink sink(path.c_str());
    EXPECT_EQ(sink.file().mode(), OutputFile::Mode::Replace);
    const std::string temporary = sink.file().writtenPath();
    EXPECT_TRUE(exists(temporary));
    sink.write("abc", 3);
    // Something else takes the name meanwhile: a directory with a file in it.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    writeFile(path + "/inside", "kept");
    const std::string message = failureOf([&] { sink.close(); });
    EXPECT_EQ(message.rfind("saveXmlDocument: cannot replace '" + path + "': ", 0), 0u) << message;
    sink.discard();
    EXPECT_FALSE(exists(temporary));
    EXPECT_EQ(readFile(path + "/inside"), "kept");
}

// The temporary file is made in the directory the name leads to, and the
// name it is shown by (which a collective writer's ranks open) is that
// directory's as the name spells it, without its empty and "." steps and
// with its links followed.
TEST_F(FileSaveNames, TheTemporaryFileLiesInTheNamesDirectoryUnderItsSpelling) {
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub", dir.file("link").c_str()), 0);
    const std::string root = dir.path().string();
    const struct {
        std::string name;
        std::string shownDirectory;  // of the temporary file
        bool relative;               // named from the scratch directory
    } cases[] = {
        {root + "/sub/a.vtu", root + "/sub/", false},
        {root + "/.//sub/./a.vtu", root + "/sub/", false},
        {root + "/link/a.vtu", root + "/sub/", false},
        {"sub/a.vtu", "sub/", true},
        {"./sub//./a.vtu", "sub/", true},
        {"sub/../sub/a.vtu", "sub/../sub/", true},
        {"link/a.vtu", "sub/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = gridquill::testing::runInChild([&]() -> std::string {
            if (c.relative && ::chdir(root.c_str()) != 0) return "no chdir";
            FileSink sink(c.name.c_str());
            const std::string temporary = sink.file().writtenPath();
            const std::string where = c.relative ? root + "/" + temporary : temporary;
            if (sink.file().mode() != OutputFile::Mode::Replace) return "not replaced";
            if (!exists(where) || !exists(root + "/sub/" + temporary.substr(temporary.rfind('/') + 1))) {
                return "no temporary file at " + where;
            }
            sink.write("abc", 3);
            sink.close();
            return temporary.substr(0, temporary.rfind('/') + 1);
        });
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown, c.shownDirectory);
        EXPECT_EQ(readFile(root + "/sub/a.vtu"), "abc");
        EXPECT_TRUE(temporaryFilesIn(root + "/sub").empty());
        std::filesystem::remove(root + "/sub/a.vtu");
    }
}
#endif

TEST(TemporaryName, StartsWithADotEndsWithTheSuffixAndFitsTheLimit) {
    EXPECT_EQ(temporaryNameFor("a.vtu", "1f-0", 255), ".a.vtu.1f-0.gridquill-tmp");
    const std::string longName(250, 'n');
    const std::string made = temporaryNameFor(longName, "12345-6789abcdef", 255);
    EXPECT_EQ(made.size(), 255u);
    EXPECT_EQ(made, "." + std::string(255 - 32, 'n') + ".12345-6789abcdef.gridquill-tmp");
}

}  // namespace
