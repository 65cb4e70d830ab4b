// SPDX-License-Identifier: BSD-3-Clause
// Where one save's bytes go, decided once for every writer: the file a name
// leads to, whether it is replaced or written in place, the temporary file
// and the old file's owner and permissions, and what becomes of it all when
// the save ends. No byte of the document passes through here: the core
// writes through handle() (OutputFile), a collective writer into the
// temporary file by its name.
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
// The class is implemented once per platform (output_target_posix.cpp);
// what is shared by all of them is in output_target.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Throws gridquill::Error("<caller>: cannot <what> '<fileName>': <reason>"),
// without "<caller>: " where caller is empty.
[[noreturn]] void throwFileError(const char* caller, const char* what, const std::string& fileName,
                                 const std::string& reason);
// As above for the core's saves, whose caller is saveXmlDocument.
[[noreturn]] void throwFileError(const char* what, const std::string& fileName,
                                 const std::string& reason);

// The system's text for an error number (errno; GetLastError() on Windows).
std::string systemErrorText(int error);

class OutputTarget {
public:
    // Descriptor: through a duplicate of a descriptor the host holds; a
    // failure then leaves what was written, since the bytes before the
    // document are the host's.
    enum class Mode { Replace, InPlace, Descriptor };

    // Why a name is not replaced.
    enum class Reason {
        None,
        NoFileName,       // ends in "/", "." or "..", or names a directory
        NotFollowed,      // its links cannot be followed here; open() is left to it
        ProcessTree,      // reached through the kernel's process tree
        HeldDescriptor,   // stands for a descriptor of this process
        NotOrdinary,      // a pipe, a device, a socket
        OtherLinks,       // an ordinary file with other names
        OtherOwner,       // an ordinary file of another user
        NotWritable,      // an ordinary file this user may not write: the open refuses
        AccessList,       // an ordinary file with an access list
        ClosedDirectory,  // a directory that takes no new file
        KeptAttributes,   // the replacement cannot take the old file's group or mode
        LongPath,         // openReplacement(): no temporary name within its length
    };

    // Looks at where fileName leads and decides the mode; makes, truncates
    // or opens no file. Throws "cannot open" when the name leads nowhere a
    // file can be made, or to a held descriptor not open for writing.
    // Messages start with "<caller>: " (none where caller is empty).
    explicit OutputTarget(const char* fileName, const char* caller = "saveXmlDocument");
    // What a platform keeps of the old file to put on its replacement
    // beyond the group and mode (Windows: its own access entries).
    struct Permissions;
    // Abandons a file that was neither committed nor abandoned.
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // Makes the file as decided: creates the temporary file (or, where it
    // cannot have the old file's group and mode or its directory takes no
    // new file, opens the name in place instead), opens the named file with
    // truncation, or duplicates the host's descriptor. Throws "cannot open",
    // or "cannot create" when the temporary file cannot be made for a
    // reason that writing in place would not avoid (no space, no inode, no
    // descriptor); nothing is changed on disk then.
    void open();
    // For a writer that can only replace: creates the temporary file, with
    // the old file's group and mode, and returns true; or returns false
    // where open() would write in place after all (reason() tells why),
    // with nothing made. Only for Mode::Replace; throws as open() does.
    // The temporary file's shown name (writtenPath()) is kept within
    // longestPath bytes, by a shorter start of the base name; where even
    // none of it would fit, false with Reason::LongPath.
    bool openReplacement(std::size_t longestPath = kAnyLength);
    static constexpr std::size_t kAnyLength = ~std::size_t{0};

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

    // The writer's count of the bytes that reached the file, for failWrite().
    void addWritten(std::uint64_t count) noexcept { written_ += count; }
    // Throws "cannot write" with `reason`, noting a partial document left
    // behind where one is (written through the host's descriptor).
    [[noreturn]] void failWrite(const std::string& reason) const;
    // Throws "cannot <what>" with the system's text for `error`.
    [[noreturn]] void fail(const char* what, int error) const;

    Mode mode() const noexcept { return mode_; }
    Reason reason() const noexcept { return reason_; }
    // The error that opening in place is known to meet (NoFileName,
    // NotWritable), or 0.
    int inPlaceError() const noexcept { return inPlaceError_; }
    // The open file: a descriptor on POSIX, a HANDLE on Windows; -1 before
    // open() and after commit() or abandon().
    std::intptr_t handle() const noexcept { return handle_; }
    const std::string& fileName() const noexcept { return fileName_; }
    // The file the bytes go to: the temporary file, or the name itself.
    const std::string& writtenPath() const noexcept {
        return mode_ == Mode::Replace ? temporaryPath_ : fileName_;
    }

private:
    enum class State { Decided, Open, Closed, Done };

    // The platform's steps: decide() looks and chooses; open() goes on
    // through the others. createTemporary() returns false where writing
    // in place is to be tried instead; keepAttributes() false where the
    // replacement cannot look like the old file.
    void decide();
    bool createTemporary();
    bool keepAttributes();
    void openInPlace();
    void inPlace(Reason why, int error = 0) noexcept;

    std::string fileName_;       // as the host gave it; every message names it
    const char* caller_;
    std::string finalPath_;      // the file the name leads to, links followed; may be empty
    std::string directoryPath_;  // the name shown for the directory of the temporary file
    std::string baseName_;       // of the final file, in that directory
    std::string temporaryPath_;  // set while a temporary file exists
    Mode mode_ = Mode::InPlace;
    Reason reason_ = Reason::None;
    int inPlaceError_ = 0;
    State state_ = State::Decided;
    std::intptr_t handle_ = -1;
    std::intptr_t held_ = -1;  // the host's descriptor, for Mode::Descriptor
    // Where the platform works relative to an open directory (POSIX): that
    // directory, and the names of the file and the temporary file in it.
    // finalPath_ and temporaryPath_ are then only the names shown.
    std::intptr_t directory_ = -1;
    std::string finalName_;
    std::string temporaryName_;
    std::uint64_t written_ = 0;  // bytes that reached the file
    std::size_t longestPath_ = kAnyLength;
    bool longPath_ = false;
    // The old file a replacement is to look like.
    bool exists_ = false;
    std::uint64_t oldGroup_ = 0;
    std::uint32_t oldMode_ = 0;
    std::unique_ptr<Permissions> permissions_;
    // A regular file written in place, identified so that a cut one is
    // cleared only while the resolved name still leads to it.
    bool regular_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t fileId_ = 0;
};

}  // namespace gridquill::file
