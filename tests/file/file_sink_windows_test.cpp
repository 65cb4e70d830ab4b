// SPDX-License-Identifier: BSD-3-Clause
// Saving on Windows: the system's reasons in the usual message forms, which
// names are replaced and which written in place, a target that another
// program holds open, read-only and hidden files, hard links, the NUL
// device and named pipes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "common/error.h"
#include "file/file_sink.h"
#include "support/files.h"
#include "support/reasons.h"
#include "xml/xml_save.h"

namespace {

using namespace gridquill::file;
using namespace gridquill::xml;
using gridquill::testing::exists;
using gridquill::testing::readFile;
using gridquill::testing::ScratchDir;
using gridquill::testing::systemReason;
using gridquill::testing::temporaryFilesIn;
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

// The identity of the file a name leads to (volume and file index), 0 when
// there is none.
std::uint64_t fileIdOf(const std::string& path) {
    const HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    ::CloseHandle(handle);
    if (!known) return 0;
    return (std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow) ^
           (std::uint64_t{information.dwVolumeSerialNumber} << 48);
}

class WindowsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Bytes that a text-mode CRT file would turn into CR LF, also in
        // the part that is written straight from the value.
        payload_ = "1\n2\r\n\0\n"s + patterned(FileSink::kBufferSize + 999, 10);
        XmlNode* root = addElement(document, &document, "r");
        XmlNode* child = addElement(document, root, "v");
        child->value = payload_.data();
        child->valueSize = payload_.size();
        expected = "<r>\n\t<v>" + payload_ + "</v>\n</r>\n\n";
    }
    std::string save(const std::string& path) {
        return failureOf([&] { saveXmlDocument(document, path.c_str()); });
    }
    std::string saveCut(const std::string& path, std::uint64_t limit) {
        ScopedFileByteLimit cut(limit);
        return save(path);
    }
    std::string scratch(const std::string& name, const std::string& bytes = "old contents") {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }
    bool noTemporaryFiles() const { return temporaryFilesIn(dir.path().string()).empty(); }

    ScratchDir dir;
    XmlDocument document;
    std::string expected;

private:
    std::string payload_;
};

TEST_F(WindowsFile, OpenFailuresGiveTheSystemsReasonInTheUsualForm) {
    const std::string missing = dir.file("missing\\a.vtu");
    EXPECT_EQ(save(missing), "saveXmlDocument: cannot open '" + missing + "': " +
                                 systemReason(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(exists(dir.file("missing")));

    const std::string directory = dir.path().string();
    EXPECT_EQ(save(directory), "saveXmlDocument: cannot open '" + directory + "': " +
                                   systemReason(ERROR_ACCESS_DENIED));

    const std::string plain = scratch("plain");
    const std::string throughFile = plain + "\\a.vtu";
    const std::string message = save(throughFile);
    EXPECT_EQ(message.rfind("saveXmlDocument: cannot open '" + throughFile + "': ", 0), 0u) << message;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_TRUE(readFile(plain) == "old contents");

    // A name that ends in a separator names no file.
    const std::string trailing = dir.path().string() + "\\new\\";
    const std::string refused = save(trailing);
    EXPECT_EQ(refused.rfind("saveXmlDocument: cannot open '" + trailing + "': ", 0), 0u) << refused;
    EXPECT_FALSE(exists(dir.file("new")));
    EXPECT_TRUE(noTemporaryFiles());
}

// Where the bytes go: a new name and an ordinary file get a new file renamed
// into place; a hard-linked or hidden file is rewritten where it is, with its
// links and attributes; the NUL device takes everything.
TEST_F(WindowsFile, EachKindOfNameGetsTheWholeDocumentInBinary) {
    const std::string fresh = dir.file("new.vtu");
    EXPECT_EQ(save(fresh), "(no failure)");
    EXPECT_TRUE(readFile(fresh) == expected);

    const std::string plain = scratch("plain.vtu", std::string(3 * expected.size(), 'x'));
    const std::uint64_t plainBefore = fileIdOf(plain);
    EXPECT_EQ(save(plain), "(no failure)");
    EXPECT_TRUE(readFile(plain) == expected);
    EXPECT_NE(fileIdOf(plain), plainBefore) << "rewritten, not replaced";

    const std::string linked = scratch("linked.vtu");
    const std::string other = dir.file("other-link.vtu");
    ASSERT_TRUE(::CreateHardLinkA(other.c_str(), linked.c_str(), nullptr));
    const std::uint64_t linkedBefore = fileIdOf(linked);
    EXPECT_EQ(save(linked), "(no failure)");
    EXPECT_TRUE(readFile(other) == expected);
    EXPECT_EQ(fileIdOf(linked), linkedBefore);

    const std::string hidden = scratch("hidden.vtu");
    ASSERT_TRUE(::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const std::uint64_t hiddenBefore = fileIdOf(hidden);
    EXPECT_EQ(save(hidden), "(no failure)");
    EXPECT_TRUE(readFile(hidden) == expected);
    EXPECT_EQ(fileIdOf(hidden), hiddenBefore);
    EXPECT_NE(::GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    EXPECT_EQ(save("NUL"), "(no failure)");
    EXPECT_TRUE(noTemporaryFiles());
}

// Permissions of a file's own (here: a protected DACL with one entry) are
// put on its replacement; a new file would get the directory's.
TEST_F(WindowsFile, AReplacedFileKeepsItsOwnPermissions) {
    const std::string path = scratch("own.vtu");
    EXPLICIT_ACCESS_A everyone{};
    everyone.grfAccessPermissions = GENERIC_ALL;
    everyone.grfAccessMode = SET_ACCESS;
    everyone.grfInheritance = NO_INHERITANCE;
    everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    everyone.Trustee.ptstrName = const_cast<char*>("EVERYONE");
    PACL dacl = nullptr;
    ASSERT_EQ(::SetEntriesInAclA(1, &everyone, nullptr, &dacl), static_cast<DWORD>(ERROR_SUCCESS));
    const DWORD set = ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, dacl, nullptr);
    ::LocalFree(dacl);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
    // {entries, protected}, or {-1, false} when unreadable.
    const auto permissions = [](const std::string& name) {
        PACL read = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (::GetNamedSecurityInfoA(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &read, nullptr, &descriptor) != ERROR_SUCCESS) {
            return std::pair{-1, false};
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        const std::pair result{read ? static_cast<int>(read->AceCount) : 0, (control & SE_DACL_PROTECTED) != 0};
        ::LocalFree(descriptor);
        return result;
    };
    if (permissions(path) != std::pair{1, true}) {
        GTEST_SKIP() << "the file system keeps no permissions set on a file (wine)";
    }
    const std::uint64_t before = fileIdOf(path);
    EXPECT_EQ(save(path), "(no failure)");
    EXPECT_TRUE(readFile(path) == expected);
    EXPECT_NE(fileIdOf(path), before) << "rewritten, not replaced";
    EXPECT_EQ(permissions(path), (std::pair{1, true}));
}

// Names reach the file system through the narrow calls unchanged: a name
// in the process's code page (Windows-1252, or UTF-8 where the process
// asks for it) is found again under the same bytes.
TEST_F(WindowsFile, ANonAsciiNameInTheCodePageIsUsedAsGiven) {
    const UINT codePage = ::GetACP();
    if (codePage != 1252 && codePage != CP_UTF8) {
        GTEST_SKIP() << "code page " << codePage << ": no name spelled out for it here";
    }
    // Joined by hand: std::filesystem takes narrow names for UTF-8.
    const std::string base = codePage == CP_UTF8 ? "caf\xC3\xA9.vtu" : "caf\xE9.vtu";
    const std::string name = dir.path().string() + "\\" + base;
    EXPECT_EQ(save(name), "(no failure)");
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((dir.path().string() + "\\caf*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    ::FindClose(search);
    EXPECT_EQ(std::string(found.cFileName), base);
    const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string read(expected.size() + 1, '\0');
    DWORD count = 0;
    ::ReadFile(file, &read[0], static_cast<DWORD>(read.size()), &count, nullptr);
    ::CloseHandle(file);
    read.resize(count);
    EXPECT_TRUE(read == expected);
}

// The Windows form of a file the user may not write.
TEST_F(WindowsFile, AReadOnlyFileIsRefusedAndKept) {
    const std::string path = scratch("read-only.vtu");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const HANDLE probe = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this user may write read-only files (wine run by root)";
    }
    EXPECT_EQ(save(path), "saveXmlDocument: cannot open '" + path + "': " +
                              systemReason(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(readFile(path) == "old contents");
    EXPECT_TRUE(noTemporaryFiles());
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A viewer holds the file open without FILE_SHARE_DELETE, as ParaView does:
// the rename cannot replace it, the call says so, and the name keeps the
// old file; once the viewer lets go, the next save replaces it.
TEST_F(WindowsFile, ATargetHeldOpenByAnotherProgramIsNotReplaced) {
    const std::string path = scratch("viewed.vtu");
    const HANDLE viewer = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    const std::string message = save(path);
    ::CloseHandle(viewer);
    const std::string prefix = "saveXmlDocument: cannot replace '" + path + "': ";
    EXPECT_TRUE(message == prefix + systemReason(ERROR_ACCESS_DENIED) ||
                message == prefix + systemReason(ERROR_SHARING_VIOLATION))
        << message;
    EXPECT_TRUE(readFile(path) == "old contents");
    EXPECT_TRUE(noTemporaryFiles());

    EXPECT_EQ(save(path), "(no failure)");
    EXPECT_TRUE(readFile(path) == expected);
}

// A full disk, stood in for by the byte limit: a replaced name keeps its old
// file, a new name gets none, a file written in place with one link is
// removed and one with another link emptied.
TEST_F(WindowsFile, ACutSaveLeavesTheOldFileOrNothingOfTheDocument) {
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{FileSink::kBufferSize + 5}}) {
        SCOPED_TRACE(limit);
        const std::string fresh = dir.file("new.vtu");
        const std::string noSpace = ": " + std::generic_category().message(ENOSPC);
        EXPECT_EQ(saveCut(fresh, limit), "saveXmlDocument: cannot write '" + fresh + "'" + noSpace);
        EXPECT_FALSE(exists(fresh));

        const std::string plain = scratch("plain.vtu");
        EXPECT_EQ(saveCut(plain, limit), "saveXmlDocument: cannot write '" + plain + "'" + noSpace);
        EXPECT_TRUE(readFile(plain) == "old contents");

        const std::string hidden = scratch("hidden.vtu");
        ASSERT_TRUE(::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
        EXPECT_EQ(saveCut(hidden, limit), "saveXmlDocument: cannot write '" + hidden + "'" + noSpace);
        EXPECT_FALSE(exists(hidden));

        const std::string linked = scratch("linked.vtu");
        const std::string other = dir.file("other-link.vtu");
        ASSERT_TRUE(::CreateHardLinkA(other.c_str(), linked.c_str(), nullptr));
        EXPECT_EQ(saveCut(linked, limit), "saveXmlDocument: cannot write '" + linked + "'" + noSpace);
        EXPECT_TRUE(readFile(other) == "");
        EXPECT_TRUE(readFile(linked) == "");

        EXPECT_TRUE(noTemporaryFiles());
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
    }
}

// A file written in place is removed after a failure only while its name
// still leads to it, by file identity: a file made at the name meanwhile
// stays.
TEST_F(WindowsFile, DiscardLeavesAFileThatReplacedTheOneBeingWritten) {
    const std::string path = scratch("hidden.vtu");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    FileSink sink(path.c_str(), 3);
    ASSERT_EQ(sink.file().mode(), OutputFile::Mode::InPlace);
    sink.write("abcdef", 6);
    // Where deletion frees the name of an open file at once (POSIX
    // semantics, as NTFS on current Windows and wine have), another
    // program can put a file of its own there.
    const bool deleted = ::DeleteFileA(path.c_str()) != 0;
    const HANDLE other = deleted ? ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                                 : INVALID_HANDLE_VALUE;
    if (other == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        sink.discard();
        GTEST_SKIP() << "the name of an open file cannot be taken here: "
                     << (deleted ? "CreateFileA: " : "DeleteFileA: ") << systemReason(error);
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(other, "someone else's", 14, &written, nullptr));
    ::CloseHandle(other);
    EXPECT_THROW(sink.close(), gridquill::Error);
    sink.discard();
    EXPECT_TRUE(readFile(path) == "someone else's");
}

// The Windows form of a FIFO: a named pipe whose reader takes everything,
// or goes away after 100 bytes, which fails the save with the system's
// reason and ends nothing else.
TEST_F(WindowsFile, NamedPipesAreWrittenInPlace) {
    for (const std::size_t keep : {std::size_t{SIZE_MAX}, std::size_t{100}}) {
        SCOPED_TRACE(keep);
        const std::string name = "\\\\.\\pipe\\gridquill-test-" + std::to_string(::GetCurrentProcessId()) +
                                 "-" + std::to_string(keep);
        const HANDLE server = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND,
                                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                                                 65536, 65536, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        std::string read;
        std::thread reader([&] {
            if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
            char buffer[65536];
            DWORD count = 0;
            while (read.size() < keep && ::ReadFile(server, buffer, sizeof buffer, &count, nullptr) &&
                   count > 0) {
                read.append(buffer, count);
            }
            ::DisconnectNamedPipe(server);
            ::CloseHandle(server);
        });
        const std::string message = save(name);
        reader.join();
        if (keep == SIZE_MAX) {
            EXPECT_EQ(message, "(no failure)");
            EXPECT_TRUE(read == expected) << read.size() << " bytes";
        } else {
            const std::string prefix = "saveXmlDocument: cannot write '" + name + "': ";
            EXPECT_TRUE(message == prefix + systemReason(ERROR_NO_DATA) ||
                        message == prefix + systemReason(ERROR_BROKEN_PIPE) ||
                        message == prefix + systemReason(ERROR_PIPE_NOT_CONNECTED))
                << message;
        }
    }
}

}  // namespace
