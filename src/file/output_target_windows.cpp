// SPDX-License-Identifier: BSD-3-Clause
// OutputTarget over the Win32 file calls. Their handles never translate line
// ends (a CRT file opened without _O_BINARY would turn every 0x0A byte,
// those of raw appended data included, into CR LF) and are not inherited by
// child processes. Names go to the narrow ("A") functions as the host gave
// them, in the process's code page.
#include "file/output_target.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace gridquill::file {

namespace {

// The longest name of one directory entry.
constexpr std::size_t kNameMax = 255;

// Counts the temporary files of this process, so that two saves never try
// one name (the process id tells processes apart).
std::atomic<std::uint64_t> temporaryCount{0};

// The system's text for an error code, without the line break and the
// final full stop that it comes with, so that the messages end like their
// POSIX forms ("... cannot replace 'a.vtu': Access is denied").
std::string reasonOf(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
        nullptr);
    std::string reason;
    if (length != 0 && text != nullptr) {
        try {
            reason.assign(text, length);
        } catch (...) {
            ::LocalFree(text);
            throw;
        }
        ::LocalFree(text);
    }
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        char code[40];
        std::snprintf(code, sizeof code, "system error %lu", static_cast<unsigned long>(error));
        reason = code;
    }
    return reason;
}

HANDLE asHandle(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Names in the device namespace ("\\.\pipe\x", "\\.\COM1") stand for pipes
// and devices; even looking at one may take a pipe's only instance.
bool inDeviceNamespace(const std::string& name) {
    return name.size() >= 4 && (name[0] == '\\' || name[0] == '/') &&
           (name[1] == '\\' || name[1] == '/') && name[2] == '.' &&
           (name[3] == '\\' || name[3] == '/');
}

// The directory part of a name, with its separator: "" for a bare name,
// "C:" for a name relative to a drive's current directory.
std::size_t directoryLength(const std::string& name) {
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos) return separator + 1;
    if (name.size() >= 2 && name[1] == ':') return 2;
    return 0;
}

// What a file is, from an open handle: an ordinary file on a disk, with its
// identity (volume and file index) and its number of links.
struct Identity {
    bool regular = false;
    DWORD attributes = 0;
    DWORD links = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

Identity identify(HANDLE handle) {
    Identity identity;
    if (::GetFileType(handle) != FILE_TYPE_DISK) return identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) return identity;
    identity.attributes = information.dwFileAttributes;
    identity.regular = (information.dwFileAttributes &
                        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                         FILE_ATTRIBUTE_DEVICE)) == 0;
    identity.links = information.nNumberOfLinks;
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return identity;
}

// Attributes that a new file made by rename would not carry, or that mark a
// file the user did not mean to be rewritten by rename (read-only, hidden,
// system files, and files the system compresses, encrypts or keeps sparse).
constexpr DWORD kKeptByReplacing = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

struct LocalMemory {
    void operator()(void* block) const noexcept { ::LocalFree(block); }
};

// The permissions of an existing file, and whether they are its own: a
// DACL protected from inheritance, a null DACL, or any entry that does not
// come from the directory. A new file in the same directory gets only the
// inherited entries, so own permissions are copied onto the replacement.
struct OutputTarget::Permissions {
    bool known = false;
    bool own = false;
    bool isProtected = false;
    PACL dacl = nullptr;  // inside `descriptor`
    std::unique_ptr<void, LocalMemory> descriptor;
};

namespace {

using Permissions = OutputTarget::Permissions;

Permissions permissionsOf(HANDLE handle) {
    Permissions permissions;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          &permissions.dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return permissions;
    }
    permissions.descriptor.reset(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorControl(descriptor, &control, &revision)) return permissions;
    permissions.isProtected = (control & SE_DACL_PROTECTED) != 0;
    permissions.own = permissions.isProtected || permissions.dacl == nullptr;
    for (DWORD i = 0; !permissions.own && i < permissions.dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(permissions.dacl, i, &entry)) return permissions;
        permissions.own = (static_cast<const ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0;
    }
    permissions.known = true;
    return permissions;
}

}  // namespace

OutputTarget::OutputTarget(const char* fileName, const char* caller)
    : fileName_(fileName), caller_(caller) {
    decide();
}

OutputTarget::~OutputTarget() { abandon(); }

void OutputTarget::inPlace(Reason why, int error) noexcept {
    mode_ = Mode::InPlace;
    reason_ = why;
    inPlaceError_ = error;
}

// A missing name, or an ordinary file with one link, nothing but plain
// attributes and readable permissions, is replaced by rename; everything
// else (devices, pipes, directories, links, read-only and other marked
// files) is opened in place, where the open itself refuses what cannot be
// written. Everything that allocates happens here, before a file is made
// or truncated.
void OutputTarget::decide() {
    if (inDeviceNamespace(fileName_)) return inPlace(Reason::NotOrdinary);
    auto permissions = std::make_unique<Permissions>();
    const HANDLE probe = ::CreateFileA(fileName_.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                       kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A name that cannot be looked at for another reason (sharing,
        // access, a missing directory) gets the open's own answer.
        if (error != ERROR_FILE_NOT_FOUND) return inPlace(Reason::NotFollowed);
    } else {
        const Identity existing = identify(probe);
        *permissions = permissionsOf(probe);
        ::CloseHandle(probe);
        if (!existing.regular) return inPlace(Reason::NotOrdinary);
        if (existing.links != 1) return inPlace(Reason::OtherLinks);
        if ((existing.attributes & ~kKeptByReplacing) != 0 || !permissions->known) {
            return inPlace(Reason::KeptAttributes);
        }
        exists_ = true;
    }
    const std::size_t split = directoryLength(fileName_);
    baseName_ = fileName_.substr(split);
    // "dir\", "C:", "." and "..": no file name to put a temporary beside.
    if (baseName_.empty() || baseName_ == "." || baseName_ == "..") return inPlace(Reason::NoFileName);
    directoryPath_ = fileName_.substr(0, split);
    finalPath_ = fileName_;
    permissions_ = std::move(permissions);
    mode_ = Mode::Replace;
}

void OutputTarget::open() {
    if (state_ != State::Decided) return;
    try {
        if (mode_ == Mode::Replace && openReplacement()) return;
        openInPlace();
    } catch (...) {
        abandon();
        throw;
    }
}


// The replacement gets the old file's permissions; where it cannot, the old
// file is written in place rather than changed.
bool OutputTarget::keepAttributes() {
    const Permissions& permissions = *permissions_;
    if (!permissions.own) return true;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | (permissions.isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return ::SetSecurityInfo(asHandle(handle_), SE_FILE_OBJECT, what, nullptr, nullptr, permissions.dacl,
                             nullptr) == ERROR_SUCCESS;
}

bool OutputTarget::createTemporary() {
    const std::string& directory = directoryPath_;
    const std::string& baseName = baseName_;
    char tag[48];
    const unsigned long long process = ::GetCurrentProcessId();
    // No longer than the final name where that allows the fixed part, so
    // that a name within the path limit has a temporary within it as well.
    const std::size_t room = longestPath_ > directory.size() ? longestPath_ - directory.size() : 0;
    const std::size_t maxLength =
        std::min({kNameMax, std::max<std::size_t>(baseName.size(), 40), room});
    for (int attempt = 0;; ++attempt) {
        std::snprintf(tag, sizeof tag, "%llx-%llx", process,
                      static_cast<unsigned long long>(temporaryCount.fetch_add(1)));
        const std::string name = temporaryNameFor(baseName, tag, maxLength);
        if (longestPath_ != kAnyLength && name.size() > room) {
            longPath_ = true;
            return false;
        }
        temporaryPath_ = directory + name;
        // WRITE_DAC: the old file's permissions may have to be put on it.
        const HANDLE handle = ::CreateFileA(temporaryPath_.c_str(), GENERIC_WRITE | WRITE_DAC,
                                            kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                            nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(handle);
            state_ = State::Open;
            return true;
        }
        const DWORD error = ::GetLastError();
        temporaryPath_.clear();
        // A file left by an earlier process of the same id.
        if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
        // The directory takes no new file (or is missing, or the longer
        // name is past the path limit), but the file itself may still be
        // writable: it is written in place, whose open gives the reason.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
            error == ERROR_PATH_NOT_FOUND || error == ERROR_FILENAME_EXCED_RANGE ||
            error == ERROR_INVALID_NAME) {
            return false;
        }
        fail("create", static_cast<int>(error));
    }
}

void OutputTarget::openInPlace() {
    mode_ = Mode::InPlace;
    finalPath_ = fileName_;
    // Opened without truncation, which CREATE_ALWAYS would do but at the
    // cost of the file's attributes (and with a refusal for hidden files):
    // a disk file is cut to length zero right after.
    const HANDLE handle = ::CreateFileA(fileName_.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail("open", static_cast<int>(::GetLastError()));
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    state_ = State::Open;
    const Identity identity = identify(handle);
    if (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle)) {
        fail("open", static_cast<int>(::GetLastError()));
    }
    if (identity.regular) {
        regular_ = true;
        device_ = identity.volume;
        fileId_ = identity.index;
    }
}

// The replacement is one MoveFileExA, never ReplaceFileA, which can fail
// half-way with the final name gone. A target that another program holds
// open without sharing deletion (as viewers do) cannot be replaced: that is
// reported, and abandon() removes the temporary file, so the name keeps
// the old file.
void OutputTarget::commit() {
    if (state_ != State::Open) return;
    const HANDLE handle = asHandle(handle_);
    handle_ = -1;
    state_ = State::Closed;
    if (!::CloseHandle(handle)) fail("write", static_cast<int>(::GetLastError()));
    if (mode_ == Mode::Replace) {
        if (!::MoveFileExA(temporaryPath_.c_str(), finalPath_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            fail("replace", static_cast<int>(::GetLastError()));
        }
        temporaryPath_.clear();
    }
    state_ = State::Done;
}

void OutputTarget::abandon() noexcept {
    if (state_ == State::Done) return;
    if (state_ == State::Decided) {
        state_ = State::Done;
        return;
    }
    const HANDLE handle = asHandle(handle_);
    handle_ = -1;
    if (mode_ == Mode::Replace) {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        if (!temporaryPath_.empty()) ::DeleteFileA(temporaryPath_.c_str());
        temporaryPath_.clear();
        state_ = State::Done;
        return;
    }
    // In place: the cut file goes when it is an ordinary file with one link
    // that the name still leads to, which is checked and deleted through one
    // handle so that no file put there meanwhile is taken; otherwise it is
    // emptied, so that neither another link nor a reader sees a cut document.
    if (regular_) {
        bool cleared = false;
        const HANDLE named = ::CreateFileA(finalPath_.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                           kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (named != INVALID_HANDLE_VALUE) {
            const Identity identity = identify(named);
            if (identity.regular && identity.links == 1 && identity.volume == device_ &&
                identity.index == fileId_) {
                FILE_DISPOSITION_INFO disposition{};
                disposition.DeleteFile = TRUE;
                cleared = ::SetFileInformationByHandle(named, FileDispositionInfo, &disposition,
                                                       sizeof disposition) != 0;
            }
            ::CloseHandle(named);
        }
        if (!cleared && handle != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER start{};
            if (::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) ::SetEndOfFile(handle);
        }
    }
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    state_ = State::Done;
}

void OutputTarget::fail(const char* what, int error) const {
    throwFileError(caller_, what, fileName_, reasonOf(static_cast<DWORD>(error)));
}

std::string systemErrorText(int error) { return reasonOf(static_cast<DWORD>(error)); }

}  // namespace gridquill::file
