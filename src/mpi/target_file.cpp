// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#include "common/error.h"
#include "file/output_file.h"

namespace gridquill::mpi {
namespace {

constexpr int kMaxLinks = 40;
#if defined(NAME_MAX)
constexpr std::size_t kNameMax = NAME_MAX;
#else
constexpr std::size_t kNameMax = 255;
#endif
#if defined(__linux__)
constexpr long kProcMagic = 0x9fa0;
#endif

// Shared by all threads of the process, so that two targets made at once get different temporary
// names.
std::atomic<unsigned long long> temporaryCount{0};

std::string reasonOf(int error) { return std::generic_category().message(error); }

[[noreturn]] void fail(const char* what, const std::string& name, const std::string& reason) {
    throw Error(std::string("cannot ") + what + " '" + name + "': " + reason);
}

[[noreturn]] void inPlace(const std::string& name, const char* why) {
    throw Error("'" + name + "' " + why +
                ": gridquill writes such a name in place, and MPI-IO cannot write it whole");
}

// Gives "." for a bare name and "/" for a name directly under the root, so the result can always
// be passed to a system call.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Follows the symbolic links at the end of name, as open() would: a link
// stays a link and its target is replaced.
std::string finalPathOf(const std::string& name) {
    std::string path = name;
    for (int links = 0;; ++links) {
        struct stat status;
        // A name that does not exist, such as the target of a dangling link, is returned as it is;
        // the constructor's stat tells a missing file from other errors.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        // Forty links are followed; a forty-first fails with ELOOP, which also ends a cycle.
        if (links == kMaxLinks) fail("open", name, reasonOf(ELOOP));
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), &target[0], target.size());
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer is treated as too long.
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            fail("open", name, reasonOf(length < 0 ? errno : ENAMETOOLONG));
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative target counts from the link's own directory: /data/out.vtu pointing to
        // run1/out.vtu gives /data/run1/out.vtu.
        path = !target.empty() && target[0] == '/' ? target : joined(directoryOf(path), target);
    }
}

}  // namespace

// Resolves the name, turns away what a rename cannot stand in for, then creates an empty temporary
// file in the final file's directory. The old file is not touched before commit.
TargetFile::TargetFile(const std::string& fileName)
    : fileName_(fileName), finalPath_(finalPathOf(fileName)) {
    const std::string directory = directoryOf(finalPath_);
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the base
    // name; a trailing slash leaves it empty and is refused below.
    const std::string baseName = finalPath_.substr(finalPath_.rfind('/') + 1);
    if (baseName.empty() || baseName == "." || baseName == "..") {
        fail("open", fileName_, reasonOf(EISDIR));
    }
#if defined(__linux__)
    struct statfs system;
    if (::statfs(directory.c_str(), &system) == 0 && system.f_type == kProcMagic) {
        inPlace(fileName_, "lies in /proc");
    }
#endif
    struct stat old;
    const bool exists = ::stat(finalPath_.c_str(), &old) == 0;
    // Only ENOENT means a new file; any other stat error leaves the old file's state unknown.
    if (!exists && errno != ENOENT) fail("open", fileName_, reasonOf(errno));
    if (exists) {
        if (S_ISDIR(old.st_mode)) fail("open", fileName_, reasonOf(EISDIR));
        if (!S_ISREG(old.st_mode)) inPlace(fileName_, "is no ordinary file");
        // A rename would give only this name the new contents, while the other links kept the old
        // file.
        if (old.st_nlink > 1) inPlace(fileName_, "has other links");
        if (old.st_uid != ::geteuid()) inPlace(fileName_, "belongs to another user");
        // Renaming needs write permission on the directory, not on the file, so a read-only file
        // would otherwise be replaced.
        if (::access(finalPath_.c_str(), W_OK) != 0) fail("open", fileName_, reasonOf(errno));
#if defined(__linux__)
        // Size 0 asks only for the attribute's length; a negative result, as for a file without
        // such a list, lets the write go on.
        if (::getxattr(finalPath_.c_str(), "system.posix_acl_access", nullptr, 0) > 0) {
            inPlace(fileName_, "has an access list");
        }
#endif
    }
    for (int attempt = 0;; ++attempt) {
        char tag[48];
        // Process number and counter in hexadecimal: process 4660 with count 2 gives "1234-2".
        // Each attempt takes a new count.
        std::snprintf(tag, sizeof tag, "%llx-%llx", static_cast<unsigned long long>(::getpid()),
                      temporaryCount.fetch_add(1));
        temporary_ = joined(directory, file::temporaryNameFor(baseName, tag, kNameMax));
        // O_EXCL makes the call fail with EEXIST rather than open a file or link that already has
        // this name.
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            bool kept = true;
            if (exists) {
                struct stat made;
                kept = ::fstat(fd, &made) == 0;
                // The group comes before the mode because changing a file's group can clear its
                // set-ID bits, which fchmod then sets again.
                if (kept && made.st_gid != old.st_gid) {
                    kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
                }
                if (kept && (made.st_mode & 07777) != (old.st_mode & 07777)) {
                    kept = ::fchmod(fd, old.st_mode & 07777) == 0;
                }
            }
            // Saved before close, which may change errno.
            const int error = errno;
            ::close(fd);
            // The destructor does not run when the constructor throws, so the temporary file is
            // removed here by hand.
            if (!kept) {
                ::unlink(temporary_.c_str());
                temporary_.clear();
                fail("create", fileName_,
                     "the replacement cannot get the old file's group and permissions (" +
                         reasonOf(error) + ")");
            }
            return;
        }
        const int error = errno;
        temporary_.clear();
        // A taken name is retried up to 100 times, after which EEXIST is reported like other
        // errors.
        if (error == EEXIST && attempt < 100) continue;
        if (error == EACCES || error == EPERM || error == EROFS) {
            inPlace(fileName_, "lies in a directory where no new file may be made");
        }
        fail(error == ENOENT || error == ENOTDIR ? "open" : "create", fileName_, reasonOf(error));
    }
}

// A non-empty temporary_ means that commit has not succeeded, so the unfinished file is removed
// and the old one stays.
TargetFile::~TargetFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void TargetFile::commit() {
    // Both names lie in one directory, so rename swaps the file in a single step; on failure
    // temporary_ is kept for the destructor to remove.
    if (::rename(temporary_.c_str(), finalPath_.c_str()) != 0) {
        fail("replace", fileName_, reasonOf(errno));
    }
    temporary_.clear();
}

}  // namespace gridquill::mpi
