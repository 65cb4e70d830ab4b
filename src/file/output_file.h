// SPDX-License-Identifier: BSD-3-Clause
// The file that one save writes into, and what becomes of it when the save
// ends.
//
// A name that holds nothing yet, or an ordinary file of the user's own, is
// written into a new temporary file in the same directory, which is renamed
// over the name once the document is complete and closed: the name shows
// the old file or the new one, never a part of either. Names that a rename
// would turn into something else (pipes, devices, sockets, files with other
// links, another owner or an access list, names reached through the
// kernel's process tree, directories where no file can be made) are written
// in place. A name that stands for a descriptor the process already holds
// (/dev/stdout, /proc/self/fd/N) is written through that descriptor, at its
// offset, as a shell's redirection would.
//
// The class is implemented once per platform (output_file_posix.cpp); what
// is shared by all of them is in output_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gridquill::file {

// Every temporary file's name starts with "." and ends with this, so that a
// user can find and delete one left behind by a process killed mid-write.
inline constexpr char kTemporarySuffix[] = ".gridquill-tmp";

// "." + baseName + "." + tag + kTemporarySuffix, with as much of the start
// of baseName as keeps the whole within maxLength bytes.
std::string temporaryNameFor(std::string_view baseName, std::string_view tag,
                             std::size_t maxLength);

// Throws gridquill::Error("saveXmlDocument: cannot <what> '<fileName>': <reason>").
[[noreturn]] void throwFileError(const char* what, const std::string& fileName,
                                 const std::string& reason);

class OutputFile {
public:
    // Descriptor: through a duplicate of a descriptor the host holds; a
    // failure then leaves what was written, since the bytes before the
    // document are the host's.
    enum class Mode { Replace, InPlace, Descriptor };

    // Picks the mode and creates the temporary file, opens the named file
    // with truncation, or duplicates the host's descriptor. Throws "cannot
    // open" when the name leads nowhere a file can be made (or to a held
    // descriptor not open for writing), "cannot create" when the temporary
    // file cannot be made for a reason that writing in place would not
    // avoid (no space, no inode, no descriptor); nothing is changed on disk
    // then.
    explicit OutputFile(const char* fileName);
    // Abandons a file that was neither committed nor abandoned.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Hands head and then tail to the system in one call and returns how
    // many bytes it took, at least one. Throws "cannot write".
    std::size_t write(const void* head, std::size_t headSize, const void* tail,
                      std::size_t tailSize);
    // Closes the file and, when replacing, renames it over the name. Throws
    // "cannot write" when closing fails and "cannot replace" when renaming
    // does; abandon() then clears up.
    void commit();
    // After a failure: a temporary file is removed, so the name keeps what
    // it held. A file written in place is removed when it is an ordinary
    // file with one link whose directory allows it, and otherwise truncated
    // to length zero; pipes, devices and the host's descriptors are left as
    // they are.
    void abandon() noexcept;
    // Throws "cannot write" with `reason`, noting a partial document left
    // behind where one is (written through the host's descriptor).
    [[noreturn]] void failWrite(const std::string& reason) const;

    Mode mode() const noexcept { return mode_; }
    const std::string& fileName() const noexcept { return fileName_; }
    // The file the bytes go to: the temporary file, or the name itself.
    const std::string& writtenPath() const noexcept {
        return mode_ == Mode::Replace ? temporaryPath_ : fileName_;
    }

private:
    enum class State { Open, Closed, Done };

    // The platform's steps: choose() decides and opens, through the two
    // others. createTemporary() returns false where writing in place is to
    // be tried instead.
    void choose();
    bool createTemporary(const std::string& directory, const std::string& baseName);
    void openInPlace();
    [[noreturn]] void fail(const char* what, int error);

    std::string fileName_;       // as the host gave it; every message names it
    std::string finalPath_;      // the file the name leads to, links followed; may be empty
    std::string temporaryPath_;  // set while a temporary file exists
    Mode mode_ = Mode::InPlace;
    State state_ = State::Done;
    std::intptr_t handle_ = -1;
    // Where the platform works relative to an open directory (POSIX): that
    // directory, and the names of the file and the temporary file in it.
    // finalPath_ and temporaryPath_ are then only the names shown.
    std::intptr_t directory_ = -1;
    std::string finalName_;
    std::string temporaryName_;
    std::uint64_t written_ = 0;  // bytes that reached the file
    // A regular file written in place, identified so that a cut one is
    // cleared only while the resolved name still leads to it.
    bool regular_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t fileId_ = 0;
};

}  // namespace gridquill::file
