// SPDX-License-Identifier: BSD-3-Clause
// OutputFile over the POSIX calls.
#include "xml/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "xml/pipe_signal.h"

namespace gridquill::xml {

namespace {

#if defined(NAME_MAX)
constexpr std::size_t kNameMax = NAME_MAX;
#else
constexpr std::size_t kNameMax = 255;
#endif

// As many links as Linux follows in one name before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// Counts the temporary files of this process, so that two saves never try
// one name (the process id tells processes apart).
std::atomic<std::uint64_t> temporaryCount{0};

// strerror() may share one buffer between threads; the category's message
// does not.
std::string reasonOf(int error) { return std::generic_category().message(error); }

int openRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A path of the kernel's own trees, whose names stand for open files,
// processes and devices rather than for a file that a rename could replace.
bool inSystemTree(const std::string& absolute) {
    for (const char* root : {"/proc", "/dev"}) {
        const std::size_t length = std::strlen(root);
        if (absolute.compare(0, length, root) == 0 &&
            (absolute.size() == length || absolute[length] == '/')) {
            return true;
        }
    }
    return false;
}

std::string joined(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

struct FreeDeleter {
    void operator()(char* text) const noexcept { std::free(text); }
};

// 0, or the errno of realpath().
int realDirectory(const std::string& directory, std::string& real) {
    std::unique_ptr<char, FreeDeleter> resolved(::realpath(directory.c_str(), nullptr));
    if (!resolved) {
        if (errno == ENOMEM) throw std::bad_alloc();
        return errno;
    }
    real = resolved.get();
    return 0;
}

// 0, or the errno of readlink().
int readLink(const std::string& path, std::string& target) {
    for (std::size_t size = 256;; size *= 2) {
        target.resize(size);
        const ssize_t length = ::readlink(path.c_str(), &target[0], size);
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) < size) {
            target.resize(static_cast<std::size_t>(length));
            return 0;
        }
    }
}

// Where a name leads: the real directory of the file that its symbolic
// links end at (missing or not) and that file's name in it.
struct Resolution {
    std::string directory;
    std::string baseName;
    bool plain = true;         // ends in a file name, not in "/", "." or ".."
    bool systemTree = false;   // some step lies in /proc or /dev
};

// Follows the links at the end of `name` one by one, as open() would, and
// looks at every step: a real directory of /proc or /dev on the way (such
// as /dev/stdout, a link to /proc/self/fd/1) makes the name one to write in
// place. Returns 0 or an errno.
int resolve(const std::string& name, Resolution& resolution) {
    std::string step = name;
    for (int links = 0;; ++links) {
        if (links > kMaxLinks) return ELOOP;
        if (!step.empty() && step[0] == '/' && inSystemTree(step)) resolution.systemTree = true;
        const std::size_t slash = step.rfind('/');
        std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : step.substr(0, slash);
        resolution.baseName = slash == std::string::npos ? step : step.substr(slash + 1);
        if (resolution.baseName.empty() || resolution.baseName == "." ||
            resolution.baseName == "..") {
            resolution.plain = false;
            return 0;
        }
        if (const int error = realDirectory(directory, resolution.directory)) return error;
        if (inSystemTree(resolution.directory)) resolution.systemTree = true;
        if (resolution.systemTree) return 0;
        const std::string path = joined(resolution.directory, resolution.baseName);
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        std::string target;
        if (const int error = readLink(path, target)) return error;
        if (target.empty()) return ENOENT;
        step = target[0] == '/' ? target : joined(resolution.directory, target);
    }
}

// A POSIX access control list on the file, which a new file would not carry.
// Where the lists cannot be read this way the answer is "none".
bool hasAccessList(const std::string& path) {
#if defined(__linux__)
    if (::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) return true;
    // Unknown answers count as a list: writing in place is the safe side.
    return !(errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP);
#else
    (void)path;
    return false;
#endif
}

void preventPipeSignal(int fd) {
#if defined(GRIDQUILL_PIPE_SIGNAL_PER_DESCRIPTOR) && defined(F_SETNOSIGPIPE)
    ::fcntl(fd, F_SETNOSIGPIPE, 1);
#else
    (void)fd;
#endif
}

}  // namespace

OutputFile::OutputFile(const char* fileName) : fileName_(fileName) {
    try {
        choose();
    } catch (...) {
        abandon();
        throw;
    }
}

OutputFile::~OutputFile() { abandon(); }

// Everything that allocates happens before a file is made or truncated.
void OutputFile::choose() {
    struct stat status;
    const bool exists = ::stat(fileName_.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) fail("open", errno);
    // A FIFO, a device, a directory (whose open fails with its reason).
    if (exists && !S_ISREG(status.st_mode)) return openInPlace();

    Resolution resolution;
    if (const int error = resolve(fileName_, resolution)) {
        // A missing name whose directory cannot be found fails as the open
        // would; an existing file whose links cannot be followed here is
        // still written where open() finds it.
        if (!exists) fail("open", error);
        return openInPlace();
    }
    if (!resolution.plain || resolution.systemTree) return openInPlace();
    finalPath_ = joined(resolution.directory, resolution.baseName);
    if (exists) {
        // Renaming over a file would cut it from its other links, hand it
        // to this user, or drop its access list; and a file the user may
        // not write is not replaced but refused, by the open. No link at
        // all means another writer renamed its file over this one while
        // stat() looked at it: the name holds a file of one link again.
        const bool replaceable = status.st_nlink <= 1 && status.st_uid == ::geteuid() &&
                                 ::faccessat(AT_FDCWD, fileName_.c_str(), W_OK, AT_EACCESS) == 0 &&
                                 !hasAccessList(finalPath_);
        if (!replaceable) return openInPlace();
    }
    if (!createTemporary(resolution.directory, resolution.baseName)) return openInPlace();
    if (!exists) return;
    // The replacement gets the old file's group and permission bits; where
    // it cannot, the old file is written in place rather than changed.
    const int fd = static_cast<int>(handle_);
    struct stat made;
    bool kept = ::fstat(fd, &made) == 0;
    if (kept && made.st_gid != status.st_gid) kept = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) == 0;
    if (kept && (made.st_mode & 07777) != (status.st_mode & 07777)) {
        kept = ::fchmod(fd, status.st_mode & 07777) == 0;
    }
    if (!kept) {
        abandon();
        openInPlace();
    }
}

bool OutputFile::createTemporary(const std::string& directory, const std::string& baseName) {
    char tag[48];
    const unsigned long long process = static_cast<unsigned long long>(::getpid());
    std::size_t nameMax = kNameMax;
    for (int attempt = 0;; ++attempt) {
        std::snprintf(tag, sizeof tag, "%llx-%llx", process,
                      static_cast<unsigned long long>(temporaryCount.fetch_add(1)));
        temporaryPath_ = joined(directory, temporaryNameFor(baseName, tag, nameMax));
        const int fd = openRetrying(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            handle_ = fd;
            mode_ = Mode::Replace;
            state_ = State::Open;
            preventPipeSignal(fd);
            return true;
        }
        const int error = errno;
        temporaryPath_.clear();
        // A file left by an earlier process of the same id.
        if (error == EEXIST && attempt < 100) continue;
        // A file system with shorter names than the system's limit (such as
        // an encrypted home directory) gets a shorter temporary name.
        if (error == ENAMETOOLONG && nameMax == kNameMax) {
            const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
            if (limit > 0 && static_cast<std::size_t>(limit) < nameMax) {
                nameMax = static_cast<std::size_t>(limit);
                continue;
            }
        }
        // The directory takes no new file, but the file itself may still
        // be writable: it is written in place.
        if (error == EACCES || error == EPERM || error == EROFS) return false;
        fail(error == ENOENT || error == ENOTDIR ? "open" : "create", error);
    }
}

void OutputFile::openInPlace() {
    mode_ = Mode::InPlace;
    const int fd = openRetrying(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0) fail("open", errno);
    handle_ = fd;
    state_ = State::Open;
    preventPipeSignal(fd);
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        regular_ = true;
        device_ = static_cast<std::uint64_t>(status.st_dev);
        fileId_ = static_cast<std::uint64_t>(status.st_ino);
    }
}

std::size_t OutputFile::write(const void* head, std::size_t headSize, const void* tail,
                              std::size_t tailSize) {
    const int fd = static_cast<int>(handle_);
    for (;;) {
        ssize_t count;
        if (tailSize == 0 || headSize == 0) {
            count = headSize != 0 ? ::write(fd, head, headSize) : ::write(fd, tail, tailSize);
        } else {
            iovec parts[2];
            parts[0].iov_base = const_cast<void*>(head);
            parts[0].iov_len = headSize;
            parts[1].iov_base = const_cast<void*>(tail);
            parts[1].iov_len = tailSize;
            count = ::writev(fd, parts, 2);
        }
        if (count > 0) return static_cast<std::size_t>(count);
        if (count < 0 && errno == EINTR) continue;
        // A file or device that accepts nothing would loop forever.
        fail("write", count == 0 ? EIO : errno);
    }
}

void OutputFile::commit() {
    if (state_ != State::Open) return;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    state_ = State::Closed;
    // Linux releases the descriptor even when close reports EINTR, and the
    // data were already handed over; only other errors mean lost data.
    if (::close(fd) != 0 && errno != EINTR) fail("write", errno);
    if (mode_ == Mode::Replace) {
        if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) fail("replace", errno);
        temporaryPath_.clear();
    }
    state_ = State::Done;
}

void OutputFile::abandon() noexcept {
    if (state_ == State::Done) return;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (mode_ == Mode::Replace) {
        if (fd >= 0) ::close(fd);
        if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        state_ = State::Done;
        return;
    }
    // In place: the cut file goes when it is an ordinary file with one
    // link that the resolved name still leads to; otherwise it is emptied,
    // so that neither another link nor a reader sees a cut document.
    if (regular_) {
        struct stat status;
        const bool same = !finalPath_.empty() && ::lstat(finalPath_.c_str(), &status) == 0 &&
                          S_ISREG(status.st_mode) &&
                          static_cast<std::uint64_t>(status.st_dev) == device_ &&
                          static_cast<std::uint64_t>(status.st_ino) == fileId_;
        bool cleared = same && status.st_nlink == 1 && ::unlink(finalPath_.c_str()) == 0;
        if (!cleared && fd >= 0) {
            while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
            }
        } else if (!cleared && same) {
            ::truncate(finalPath_.c_str(), 0);
        }
    }
    if (fd >= 0) ::close(fd);
    state_ = State::Done;
}

void OutputFile::fail(const char* what, int error) { throwFileError(what, fileName_, reasonOf(error)); }

}  // namespace gridquill::xml
