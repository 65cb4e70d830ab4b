// SPDX-License-Identifier: BSD-3-Clause
// OutputTarget over the POSIX calls.
//
// Names are followed step by step from an open directory (openat, fstatat,
// readlinkat), as the kernel would follow them, and the temporary file is
// made and renamed relative to the directory where that ends. So no step
// needs the directory's absolute path, which may be longer than PATH_MAX,
// and every step can be looked at: a lookup in the process tree makes the
// name one to write in place, or through the host's own descriptor.
#include "file/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "file/plain_directory.h"
#include "file/process_tree.h"
#include "file/write_signal.h"

namespace gridquill::file {

namespace {

#if defined(NAME_MAX)
constexpr std::size_t kNameMax = NAME_MAX;
#else
constexpr std::size_t kNameMax = 255;
#endif

// As many links as Linux follows in one name before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// A directory opened only to look names up in it: O_PATH needs no read
// permission, only search permission on the way, as a path lookup does.
#if defined(O_PATH)
constexpr int kLookupOnly = O_PATH;
#elif defined(O_SEARCH)
constexpr int kLookupOnly = O_SEARCH;
#else
constexpr int kLookupOnly = O_RDONLY;
#endif

// Counts the temporary files of this process, so that two saves never try
// one name (the process id tells processes apart).
std::atomic<std::uint64_t> temporaryCount{0};

// strerror() may share one buffer between threads; the category's message
// does not.
std::string reasonOf(int error) { return std::generic_category().message(error); }

// An open() that a signal interrupts fails with EINTR like a plain open():
// a FIFO without a reader would otherwise keep it waiting for good, also
// when the host set an alarm without SA_RESTART to get out of it.
int openAt(int directory, const char* name, int flags) { return ::openat(directory, name, flags, 0666); }

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// An owned descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const noexcept { return fd_; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// 0, or the errno of opening `name` in `directory` as a directory.
int openDirectory(int directory, const char* name, Descriptor& opened) {
    const int fd = openAt(directory, name, kLookupOnly | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    opened = Descriptor(fd);
    return 0;
}

// 0, or the errno of readlinkat().
int readLink(int directory, const char* name, std::string& target) {
    for (std::size_t size = 256;; size *= 2) {
        target.resize(size);
        const ssize_t length = ::readlinkat(directory, name, &target[0], size);
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) < size) {
            target.resize(static_cast<std::size_t>(length));
            return 0;
        }
    }
}

// The components of `path` in reverse order, so that the next one is at
// the back; empty ones (from "//") are dropped.
void pushComponents(const std::string& path, std::vector<std::string>& pending) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start) pending.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        end = slash;
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the process-tree directory `directory` lists this process's own
// descriptors: /proc/self/fd or /proc/thread-self/fd (the threads of a
// process share their descriptors). Its inode stays the same while the
// directory is held open.
bool isOwnDescriptorList(int directory) {
    struct stat status;
    if (::fstat(directory, &status) != 0) return false;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat list;
        if (::stat(own, &list) == 0 && sameFile(status, list)) return true;
    }
    return false;
}

// The descriptor number that `name` spells in decimal, or -1.
int descriptorNumber(const std::string& name) {
    if (name.empty() || name.size() > 9) return -1;
    int number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// Where a name leads: the directory that holds the file its symbolic links
// end at (missing or not) and that file's name in it.
struct Resolution {
    Descriptor directory;
    std::string directoryText;  // a name of that directory, for what is shown
    std::string baseName;
    bool plain = true;         // ends in a file name, not in "/", "." or ".."
    bool processTree = false;  // some lookup on the way was in the process tree
    int descriptor = -1;       // the host's descriptor that the name stands for
    bool exists = false;       // baseName is there, as `status` (not a link)
    struct stat status {};
};

// The directory part of a name opened in one call, where a walk would
// learn nothing more: it holds no symbolic link (so its text is the way),
// no ".." (so every step lies on the way to the last) and does not start
// at /proc, and the directory it ends at is not in the process tree (so
// neither was a step before it, short of another file system mounted
// inside the tree). Sets what the walk would set; false leaves the name to
// the walk, which also tells why a name fails.
bool openedAtOnce(const std::string& directoryPart, Resolution& resolution) {
    std::vector<std::string> steps;
    pushComponents(directoryPart, steps);
    const bool absolute = !directoryPart.empty() && directoryPart[0] == '/';
    std::string shown = absolute ? std::string(1, '/') : std::string();
    bool any = false;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (*step == ".") continue;
        if (*step == "..") return false;
        if (absolute && !any && *step == "proc") return false;
        shown = joined(shown, *step);
        any = true;
    }
    if (!any) return false;
    Descriptor directory(openPlainDirectory(directoryPart.c_str()));
    if (directory.get() < 0 || inProcessTree(directory.get())) return false;
    resolution.directory = std::move(directory);
    resolution.directoryText = std::move(shown);
    return true;
}

// Follows `name` component by component, as open() would, and looks at
// every step. Returns 0 or an errno.
//
// Steps in the root directory are looked up by their absolute names ("/"
// + step) rather than in a descriptor of "/": that is the same lookup, and
// it is what an emulator that lays a system root over "/" (qemu -L) shows
// the program, as it does for every other absolute name.
int resolve(const std::string& name, Resolution& resolution) {
    if (name.empty()) return ENOENT;
    const std::size_t lastSlash = name.rfind('/');
    const std::string last = lastSlash == std::string::npos ? name : name.substr(lastSlash + 1);
    if (last.empty() || last == "." || last == "..") {
        resolution.plain = false;
        return 0;
    }
    bool atRoot = name[0] == '/';
    // The file system is asked for its type only where a step enters a
    // new device (or the first directory after the working one): every
    // directory of one device has that device's type. The root is taken to
    // be no part of the process tree.
    dev_t device = 0;
    bool deviceKnown = false;
    bool inTree = false;
    std::vector<std::string> pending;
    if (lastSlash != std::string::npos && openedAtOnce(name.substr(0, lastSlash), resolution)) {
        atRoot = false;
        pending.push_back(last);
    } else if (atRoot) {
        // Not `= "/"`: GCC 12 at -O3 takes that copy for an overlapping
        // one (-Wrestrict), which fails a host's -Wall -Werror build.
        resolution.directoryText.assign(1, '/');
    } else {
        // The working directory's device is left unknown: a name without a
        // directory never needs it, and the first directory step asks the
        // file system of its own directory anyway.
        if (const int error = openDirectory(AT_FDCWD, ".", resolution.directory)) return error;
        inTree = inProcessTree(resolution.directory.get());
    }
    // The name a step is looked up by, and in which directory.
    std::string rooted;
    const auto lookup = [&](const std::string& step) -> std::pair<int, const char*> {
        if (!atRoot) return {resolution.directory.get(), step.c_str()};
        rooted = "/" + step;
        return {AT_FDCWD, rooted.c_str()};
    };
    // The final directory as a descriptor, also when it is the root.
    const auto finish = [&](const std::string& step) {
        resolution.baseName = step;
        return atRoot ? openDirectory(AT_FDCWD, "/", resolution.directory) : 0;
    };
    if (pending.empty()) pushComponents(name, pending);
    int links = 0;
    while (!pending.empty()) {
        const std::string step = std::move(pending.back());
        pending.pop_back();
        const bool final = pending.empty();
        if (step == "." && !final) continue;
        if (step == "." || (step == ".." && final)) {
            resolution.plain = false;  // a link's target that ends so
            return 0;
        }
        if (step == ".." && atRoot) continue;  // the root is its own parent
        if (inTree) resolution.processTree = true;
        const auto [at, stepName] = lookup(step);
        struct stat status;
        if (::fstatat(at, stepName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (final && errno == ENOENT) return finish(step);
            return errno;
        }
        if (S_ISLNK(status.st_mode)) {
            if (inTree && final) {
                // /proc/self/fd/N: the host's descriptor N, when it is the
                // file that the link leads to now.
                const int number = isOwnDescriptorList(at) ? descriptorNumber(step) : -1;
                struct stat target, held;
                if (number >= 0 && number != at && ::fstatat(at, stepName, &target, 0) == 0 &&
                    ::fstat(number, &held) == 0 && sameFile(target, held)) {
                    resolution.descriptor = number;
                }
                resolution.baseName = step;
                return 0;
            }
            if (++links > kMaxLinks) return ELOOP;
            std::string target;
            if (const int error = readLink(at, stepName, target)) return error;
            if (target.empty()) return ENOENT;
            // The links of the process tree that are not names of this
            // tree (cwd, root, exe, fd/N) are followed by the kernel, not
            // by their text: the name is left to open() as it is.
            if (inTree && target[0] == '/') return 0;
            if (target[0] == '/') {
                resolution.directory.reset();
                resolution.directoryText.assign(1, '/');
                atRoot = true;
                deviceKnown = false;
                inTree = false;
            }
            // Ends in a directory, not in a file name: open() tells.
            if (target.back() == '/') {
                resolution.plain = false;
                return 0;
            }
            pushComponents(target, pending);
            continue;
        }
        if (final) {
            resolution.exists = true;
            resolution.status = status;
            return finish(step);
        }
        if (!S_ISDIR(status.st_mode)) return ENOTDIR;
        Descriptor next;
        if (const int error = openDirectory(at, stepName, next)) return error;
        resolution.directory = std::move(next);
        resolution.directoryText = joined(resolution.directoryText, step);
        atRoot = false;
        // A mount point (or ".." out of one) leads to another device: the
        // lookup's stat is that of the directory it ends at.
        if (!deviceKnown || status.st_dev != device) {
            device = status.st_dev;
            deviceKnown = true;
            inTree = inProcessTree(resolution.directory.get());
        }
    }
    return ENOENT;
}

// A POSIX access control list on the file, which a new file would not carry.
// Where the lists cannot be read this way the answer is "none".
bool hasAccessList(int directory, const std::string& name, const std::string& shown) {
#if defined(__linux__)
    ssize_t found = ::getxattr(shown.c_str(), "system.posix_acl_access", nullptr, 0);
    if (found < 0 && errno == ENAMETOOLONG) {
        // Past PATH_MAX the file itself is asked, where it may be read.
        const int fd = openAt(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return true;
        found = ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0);
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    if (found >= 0) return true;
    // Unknown answers count as a list: writing in place is the safe side.
    return !(errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP);
#else
    (void)directory;
    (void)name;
    (void)shown;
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

void closeDirectory(std::intptr_t& directory) noexcept {
    if (directory >= 0) ::close(static_cast<int>(directory));
    directory = -1;
}

}  // namespace

struct OutputTarget::Permissions {};

OutputTarget::OutputTarget(const char* fileName, const char* caller)
    : fileName_(fileName), caller_(caller) {
    try {
        decide();
    } catch (...) {
        closeDirectory(directory_);
        throw;
    }
}

OutputTarget::~OutputTarget() {
    abandon();
    closeDirectory(directory_);
}

void OutputTarget::inPlace(Reason why, int error) noexcept {
    mode_ = Mode::InPlace;
    reason_ = why;
    inPlaceError_ = error;
}

// Everything that allocates happens here, before a file is made or
// truncated.
void OutputTarget::decide() {
    Resolution resolution;
    if (const int error = resolve(fileName_, resolution)) {
        // A missing name whose directory cannot be found fails as the open
        // would; an existing file whose links cannot be followed here is
        // still written where open() finds it.
        struct stat status;
        if (::stat(fileName_.c_str(), &status) != 0) fail("open", error);
        return inPlace(Reason::NotFollowed);
    }
    if (resolution.descriptor >= 0) {
        const int held = resolution.descriptor;
        const int flags = ::fcntl(held, F_GETFL);
        if (flags < 0) fail("open", errno);
        bool writable = (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
#if defined(O_PATH)
        if ((flags & O_PATH) != 0) writable = false;
#endif
        if (!writable) {
            throwFileError(caller_, "open", fileName_,
                           "descriptor " + std::to_string(held) + " is not open for writing");
        }
        mode_ = Mode::Descriptor;
        reason_ = Reason::HeldDescriptor;
        held_ = held;
        return;
    }
    if (!resolution.plain) return inPlace(Reason::NoFileName, EISDIR);
    if (resolution.processTree) return inPlace(Reason::ProcessTree);
    directory_ = resolution.directory.release();
    finalName_ = resolution.baseName;
    directoryPath_ = resolution.directoryText;
    finalPath_ = joined(directoryPath_, finalName_);
    const int directory = static_cast<int>(directory_);
    exists_ = resolution.exists;
    const struct stat& status = resolution.status;
    if (exists_ && S_ISDIR(status.st_mode)) return inPlace(Reason::NoFileName, EISDIR);
    // A FIFO, a device, a socket.
    if (exists_ && !S_ISREG(status.st_mode)) return inPlace(Reason::NotOrdinary);
    if (exists_) {
        // Renaming over a file would cut it from its other links, hand it
        // to this user, or drop its access list; and a file the user may
        // not write is not replaced but refused, by the open. No link at
        // all means another writer renamed its file over this one while
        // fstatat() looked at it: the name holds a file of one link again.
        if (status.st_nlink > 1) return inPlace(Reason::OtherLinks);
        if (status.st_uid != ::geteuid()) return inPlace(Reason::OtherOwner);
        if (::faccessat(directory, finalName_.c_str(), W_OK, AT_EACCESS) != 0) {
            return inPlace(Reason::NotWritable, errno);
        }
        if (hasAccessList(directory, finalName_, finalPath_)) return inPlace(Reason::AccessList);
        oldGroup_ = static_cast<std::uint64_t>(status.st_gid);
        oldMode_ = static_cast<std::uint32_t>(status.st_mode & 07777);
    }
    mode_ = Mode::Replace;
}

void OutputTarget::open() {
    if (state_ != State::Decided) return;
    try {
        if (mode_ == Mode::Descriptor) {
            const int fd = ::fcntl(static_cast<int>(held_), F_DUPFD_CLOEXEC, 0);
            if (fd < 0) fail("open", errno);
            handle_ = fd;
            state_ = State::Open;
            preventPipeSignal(fd);
            return;
        }
        if (mode_ == Mode::Replace && openReplacement()) return;
        openInPlace();
    } catch (...) {
        abandon();
        closeDirectory(directory_);
        throw;
    }
}


// The replacement gets the old file's group and permission bits; where it
// cannot, the old file is written in place rather than changed.
bool OutputTarget::keepAttributes() {
    if (!exists_) return true;
    const int fd = static_cast<int>(handle_);
    struct stat made;
    bool kept = ::fstat(fd, &made) == 0;
    if (kept && static_cast<std::uint64_t>(made.st_gid) != oldGroup_) {
        kept = ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(oldGroup_)) == 0;
    }
    if (kept && (made.st_mode & 07777) != oldMode_) kept = ::fchmod(fd, static_cast<mode_t>(oldMode_)) == 0;
    return kept;
}

bool OutputTarget::createTemporary() {
    char tag[48];
    const unsigned long long process = static_cast<unsigned long long>(::getpid());
    const int at = static_cast<int>(directory_);
    const std::size_t shown = joined(directoryPath_, "").size();
    const std::size_t room = longestPath_ > shown ? longestPath_ - shown : 0;
    std::size_t nameMax = std::min(kNameMax, room);
    bool shortened = false;
    for (int attempt = 0;; ++attempt) {
        std::snprintf(tag, sizeof tag, "%llx-%llx", process,
                      static_cast<unsigned long long>(temporaryCount.fetch_add(1)));
        // Both names are made before the file: running out of memory after
        // it exists would leave it behind.
        temporaryName_ = temporaryNameFor(finalName_, tag, nameMax);
        if (longestPath_ != kAnyLength && temporaryName_.size() > room) {
            temporaryName_.clear();
            longPath_ = true;
            return false;
        }
        temporaryPath_ = joined(directoryPath_, temporaryName_);
        const int fd = openAt(at, temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            handle_ = fd;
            state_ = State::Open;
            preventPipeSignal(fd);
            return true;
        }
        const int error = errno;
        temporaryName_.clear();
        temporaryPath_.clear();
        // A file left by an earlier process of the same id.
        if (error == EEXIST && attempt < 100) continue;
        // A file system with shorter names than the system's limit (such as
        // an encrypted home directory) gets a shorter temporary name.
        if (error == ENAMETOOLONG && !shortened) {
            shortened = true;
            const long limit = ::fpathconf(at, _PC_NAME_MAX);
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

// Opened through the resolved directory where there is one, and by the
// name as given otherwise (names that the kernel follows itself).
void OutputTarget::openInPlace() {
    mode_ = Mode::InPlace;
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int fd = directory_ >= 0 ? openAt(static_cast<int>(directory_), finalName_.c_str(), flags)
                                   : openAt(AT_FDCWD, fileName_.c_str(), flags);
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

void OutputTarget::commit() {
    if (state_ != State::Open) return;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    state_ = State::Closed;
    // Linux releases the descriptor even when close reports EINTR, and the
    // data were already handed over; only other errors mean lost data.
    if (::close(fd) != 0 && errno != EINTR) failWrite(reasonOf(errno));
    if (mode_ == Mode::Replace) {
        const int at = static_cast<int>(directory_);
        if (::renameat(at, temporaryName_.c_str(), at, finalName_.c_str()) != 0) fail("replace", errno);
        temporaryName_.clear();
        temporaryPath_.clear();
    }
    state_ = State::Done;
    closeDirectory(directory_);
}

void OutputTarget::abandon() noexcept {
    if (state_ == State::Done) return;
    if (state_ == State::Decided) {
        state_ = State::Done;
        return;
    }
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    const int at = static_cast<int>(directory_);
    if (mode_ == Mode::Replace) {
        if (fd >= 0) ::close(fd);
        if (!temporaryName_.empty()) ::unlinkat(at, temporaryName_.c_str(), 0);
        temporaryName_.clear();
        temporaryPath_.clear();
        state_ = State::Done;
        return;
    }
    // In place: the cut file goes when it is an ordinary file with one
    // link that the resolved name still leads to; otherwise it is emptied,
    // so that neither another link nor a reader sees a cut document.
    // Through the host's descriptor nothing is undone: the bytes before the
    // document are the host's.
    if (regular_) {
        struct stat status;
        const bool same = at >= 0 && ::fstatat(at, finalName_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(status.st_mode) &&
                          static_cast<std::uint64_t>(status.st_dev) == device_ &&
                          static_cast<std::uint64_t>(status.st_ino) == fileId_;
        bool cleared = same && status.st_nlink == 1 && ::unlinkat(at, finalName_.c_str(), 0) == 0;
        if (!cleared && fd >= 0) {
            while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
            }
        } else if (!cleared && same) {
            const int reopened = openAt(at, finalName_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (reopened >= 0) {
                while (::ftruncate(reopened, 0) != 0 && errno == EINTR) {
                }
                ::close(reopened);
            }
        }
    }
    if (fd >= 0) ::close(fd);
    state_ = State::Done;
}

void OutputTarget::fail(const char* what, int error) const {
    throwFileError(caller_, what, fileName_, reasonOf(error));
}

std::string systemErrorText(int error) { return reasonOf(error); }

}  // namespace gridquill::file
