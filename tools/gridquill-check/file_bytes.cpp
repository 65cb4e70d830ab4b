// SPDX-License-Identifier: BSD-3-Clause
#include "file_bytes.h"

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
// Chooses between two implementations of FileBytes and probeReadable(): the one with descriptors,
// mappings and pipes, or the plain stream version at the end, which always copies the file and
// notices no changes.
#define GRIDQUILL_CHECK_POSIX 1
#endif
#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace gridquill::check {

namespace {

// Shared by the whole process and read by the FileBytes constructor without a lock, so set it
// before files are opened.
ReadLimits limits;

// Unset, empty and "0" all leave mapping on. Any other value makes the constructor read files into
// memory.
bool mappingWanted() {
    const char* off = std::getenv("GRIDQUILL_CHECK_NO_MMAP");
    return off == nullptr || *off == '\0' || std::strcmp(off, "0") == 0;
}

#if defined(__linux__)
bool populateUnwanted() {
    const char* off = std::getenv("GRIDQUILL_CHECK_NO_POPULATE");
    return off != nullptr && *off != '\0' && std::strcmp(off, "0") != 0;
}
#endif

std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

// Uses a larger unit only where it comes out even: 1.5 GiB reads "1536 MiB", and 1000 stays "1000
// bytes".
std::string bytesText(std::uint64_t n) {
    if (n % (std::uint64_t{1} << 30) == 0) return std::to_string(n >> 30) + " GiB";
    if (n % (std::uint64_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
    return std::to_string(n) + " bytes";
}

#ifdef GRIDQUILL_CHECK_POSIX

// The mappings a SIGBUS may hit: the file of a collection stays mapped
// while the files it lists are checked, so a few at once.
struct Guarded {
    // A size other than 0 marks the slot as taken. The members are atomic because the signal
    // handler reads them and may run at any moment, on any thread.
    std::atomic<char*> begin{nullptr};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> hit{false};
};
// When all slots are taken, guard() returns null and the constructor reads the file into memory
// instead of mapping it.
constexpr int kGuarded = 32;
Guarded guarded[kGuarded];
std::atomic<bool> handlerInstalled{false};

// Runs when a mapped page can no longer be read, typically because the file was cut short after
// mapping. It looks for the slot that holds the faulting address and puts readable memory there,
// so the interrupted read can be repeated.
void onBusError(int, siginfo_t* info, void*) {
    char* at = static_cast<char*>(info->si_addr);
    for (Guarded& g : guarded) {
        char* begin = g.begin.load();
        const std::size_t size = g.size.load();
        if (begin == nullptr || at < begin || at >= begin + size) continue;
        // Zero pages from the faulting page to the end of the run: the read
        // goes on over zeros, and the caller reports the file as changed.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Rounds down to the start of the page, as mmap() needs. With pages of 4096 bytes, a fault
        // at offset 10000 replaces everything from 8192 on.
        char* from = begin + (static_cast<std::size_t>(at - begin) / page) * page;
        // MAP_FIXED replaces the pages where they are, so pointers into the file's data stay
        // valid.
        if (::mmap(from, static_cast<std::size_t>(begin + size - from), PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
            break;
        }
        // changed() reads this flag, and it is the only trace that zeros have taken the place of
        // file data.
        g.hit.store(true);
        return;
    }
    // Not a mapping of ours: the default action, when the access repeats.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

// Takes a free slot for a new mapping. The handler is installed by the first call alone, since
// exchange() returns true to later ones.
Guarded* guard(char* begin, std::size_t size) {
    if (!handlerInstalled.exchange(true)) {
        struct sigaction action {};
        action.sa_sigaction = &onBusError;
        // SA_SIGINFO is what passes the faulting address to the handler.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, nullptr);
    }
    for (Guarded& g : guarded) {
        if (g.size.load() != 0) continue;
        // Clears the mark an earlier mapping may have left in this slot. The size goes in last,
        // because it is what marks the slot as taken.
        g.hit.store(false);
        g.begin.store(begin);
        g.size.store(size);
        return &g;
    }
    return nullptr;
}

Guarded* guardOf(const char* begin) {
    for (Guarded& g : guarded) {
        if (g.size.load() != 0 && g.begin.load() == begin) return &g;
    }
    return nullptr;
}

// File systems whose files are the kernel's views, not stored bytes.
bool kernelFileSystem(int fd) {
#if defined(__linux__)
    struct statfs fs {};
    // If the file system cannot be told, the file is treated as an ordinary one.
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x9fa0UL:      // proc
        case 0x62656572UL:  // sysfs
        case 0x64626720UL:  // debugfs
        case 0x74726163UL:  // tracefs
        case 0x73636673UL:  // securityfs
        case 0x27e0ebUL:    // cgroup
        case 0x63677270UL:  // cgroup2
        case 0x62656570UL:  // configfs
        case 0xde5e81e4UL:  // efivarfs
        case 0xcafe4a11UL:  // bpf
            return true;
        default:
            return false;
    }
#else
    (void)fd;
    return false;
#endif
}

// A pipe made by a shell (`|`, `<(...)`) rather than a FIFO with a name.
bool anonymousPipe(int fd) {
#if defined(__linux__)
    // A shell's pipe lives on the kernel's own pipe file system, while a named FIFO reports the
    // file system that holds its name. Where this cannot be asked, every pipe counts as named and
    // gets the timed wait.
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == 0x50495045UL;
#else
    (void)fd;
    return false;
#endif
}

// Waits until the FIFO has a byte or an end; false when it stays silent.
bool awaitFifo(int fd, double seconds) {
    using Clock = std::chrono::steady_clock;
    // A fixed deadline on the steady clock: neither interruptions by signals nor a change of the
    // system time lengthen the wait.
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() < 0) return false;
        struct pollfd p {};
        p.fd = fd;
        p.events = POLLIN;
        // The time left is capped so that it fits the int that poll() takes.
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        // This also covers a writer that has closed its end without sending anything. The read
        // then returns the end, and the result is an empty file.
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return true;  // the read that follows says why
    }
}

// Reads all of a pipe into `into`, at most `limit` bytes.
bool readPipe(int fd, std::uint64_t limit, std::vector<char>& into, std::string& error) {
    // The descriptor blocks from now on: a writer is there or has been.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::size_t size = 0;
    while (true) {
        // Keeps at least 64 KiB of room: 1 MiB at first, then half as much again each time. The
        // buffer may reach one byte more than limit, so an overlong stream shows itself, and a
        // read at the limit never asks for 0 bytes, which would look like the end.
        if (into.size() - size < (std::size_t{1} << 16)) {
            const std::size_t grown =
                std::max<std::size_t>(std::size_t{1} << 20, into.size() + into.size() / 2);
            into.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(grown, limit + 1)));
        }
        const ::ssize_t n = ::read(fd, into.data() + size, into.size() - size);
        if (n < 0 && errno == EINTR) continue;
        // Should the descriptor still not block, wait here without a time limit rather than spin.
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p {};
            p.fd = fd;
            p.events = POLLIN;
            ::poll(&p, 1, -1);
            continue;
        }
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
        if (size > limit) {
            error = "more than " + bytesText(limit) +
                    " come from the pipe (the limit of --pipe-limit)";
            return false;
        }
    }
    // The bytes live as long as the FileBytes object, so the unused room is given back.
    into.resize(size);
    into.shrink_to_fit();
    return true;
}

// Reads a regular file of `size` bytes; fewer when it shrinks meanwhile.
bool readRegular(int fd, std::uint64_t size, std::vector<char>& into, std::string& error) {
    if (size > into.max_size()) {
        error = "the file is larger than this system's memory can address";
        return false;
    }
    into.resize(static_cast<std::size_t>(size));
    std::size_t at = 0;
    // read() may deliver less than asked for, so it is repeated until the buffer is full or the
    // file ends.
    while (at < into.size()) {
        const ::ssize_t n = ::read(fd, into.data() + at, into.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        at += static_cast<std::size_t>(n);
    }
    // After an early end the buffer is shorter than the size first seen, and changed() reports
    // that difference.
    into.resize(at);
    return true;
}

#else

bool readWhole(const std::string& path, std::vector<char>& into, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    in.exceptions(std::ios::goodbit);
    into.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "read failed";
        return false;
    }
    return true;
}

#endif

}  // namespace

void setReadLimits(const ReadLimits& l) {
    limits = l;
}

const ReadLimits& readLimits() {
    return limits;
}

#ifdef GRIDQUILL_CHECK_POSIX

// Holds the single background thread of prefaultAhead(). The destructor joins it before the
// mapping goes away.
struct FileBytes::Ahead {
    std::thread thread;
};

// Faults the ranges in on another thread while the caller goes on. A second call first waits for
// the run before it, so it can block. Without a mapping there is nothing to do.
void FileBytes::prefaultAhead(std::vector<Range> ranges) const {
    if (!mapped_) return;
    // Assigning to a std::thread that is still joinable ends the program, so the old one is joined
    // first.
    if (ahead_ && ahead_->thread.joinable()) ahead_->thread.join();
    if (!ahead_) ahead_ = std::make_unique<Ahead>();
    try {
        // The thread uses this object through `this`, so the object must stay in place until the
        // join. The ranges are moved in and do not depend on the caller.
        ahead_->thread = std::thread([this, ranges = std::move(ranges)]() {
            for (const Range& r : ranges) prefault(r.first, r.second);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the reads fault the pages in themselves.
    }
}

// Decides by the kind of file how the bytes are obtained: a pipe is copied, a regular file is
// mapped or, failing that, copied. On failure error_ says why and data_ is not set. The descriptor
// stays open until the destructor, as changed() needs it.
FileBytes::FileBytes(const std::string& path) {
    // Non-blocking: opening a FIFO without a writer returns at once.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        error_ = "is a directory";
        return;
    }
    // Turned down before any read, because a device such as /dev/zero never ends.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
        error_ = std::string("is a ") + (S_ISSOCK(st.st_mode) ? "socket" : "device") +
                 "; gridquill-check reads regular files, pipes and FIFOs";
        return;
    }
    if (S_ISFIFO(st.st_mode)) {
        // Only a named FIFO has a time limit, as it may have no writer at all. A shell's pipe has
        // one, which may work for long before its first byte.
        if (!anonymousPipe(fd_) && !awaitFifo(fd_, limits.fifoWaitSeconds)) {
            error_ = "nothing came from the FIFO within " + secondsText(limits.fifoWaitSeconds) +
                     ": no process writes to it (the wait of --fifo-wait)";
            return;
        }
        if (readPipe(fd_, limits.pipeBytes, copy_, error_)) {
            data_ = copy_.data();
            size_ = copy_.size();
        }
        // fileSize_ is not set on this path, and by that changed() knows that there is no regular
        // file to compare with.
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = "is no regular file, pipe or FIFO";
        return;
    }
    // Files in /proc usually report a size of 0 although reading gives data, so the steps below,
    // which rely on st_size, would miss the contents.
    if (kernelFileSystem(fd_)) {
        error_ = "is a file of the kernel (/proc, /sys), not of a disk";
        return;
    }
    // Size and time are noted before the contents are mapped or read, so that a change during the
    // reading shows as well.
    fileSize_ = static_cast<std::int64_t>(st.st_size);
#if defined(__APPLE__)
    modifiedSeconds_ = st.st_mtimespec.tv_sec;
    modifiedNanoseconds_ = st.st_mtimespec.tv_nsec;
#else
    modifiedSeconds_ = st.st_mtim.tv_sec;
    modifiedNanoseconds_ = st.st_mtim.tv_nsec;
#endif
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // mmap() refuses a length of 0, so an empty file goes to readRegular() and yields an empty
    // copy.
    if (size > 0 && size <= SIZE_MAX && mappingWanted()) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd_, 0);
        if (p != MAP_FAILED) {
            // Without a slot the handler would not know this mapping, and a file cut short would
            // end the program. Such a mapping is undone and the file read instead.
            if (guard(static_cast<char*>(p), static_cast<std::size_t>(size)) != nullptr) {
                ::madvise(p, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
                data_ = static_cast<const char*>(p);
                size_ = static_cast<std::size_t>(size);
                mapped_ = true;
                return;
            }
            ::munmap(p, static_cast<std::size_t>(size));
        }
    }
    if (readRegular(fd_, size, copy_, error_)) {
        data_ = copy_.data();
        size_ = copy_.size();
    }
}

FileBytes::~FileBytes() {
    // The thread may still touch the mapped pages, so it must end before they are unmapped.
    if (ahead_ && ahead_->thread.joinable()) ahead_->thread.join();
    if (mapped_) {
        ::munmap(const_cast<char*>(data_), size_);
        if (Guarded* g = guardOf(data_)) {
            // A size of 0 frees the slot for the next guard().
            g->size.store(0);
            g->begin.store(nullptr);
        }
    }
    if (fd_ >= 0) ::close(fd_);
}

// Tells whether the bytes seen may differ from the file as it was opened. The signs are a fault
// filled with zeros, another size or modification time, or a copy that came out shorter than the
// file.
bool FileBytes::changed() const {
    if (mapped_) {
        if (const Guarded* g = guardOf(data_); g != nullptr && g->hit.load()) return true;
    }
    if (fileSize_ < 0) return false;  // not a regular file
    struct stat st {};
    // fstat() asks about the open file, not its path: another file moved to the same name does not
    // count as a change.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
#if defined(__APPLE__)
    const auto& m = st.st_mtimespec;
#else
    const auto& m = st.st_mtim;
#endif
    return static_cast<std::int64_t>(st.st_size) != fileSize_ || m.tv_sec != modifiedSeconds_ ||
           m.tv_nsec != modifiedNanoseconds_ ||
           (!mapped_ && copy_.size() != static_cast<std::size_t>(fileSize_));
}

// Only a hint for speed: the data reads the same whatever is returned. An empty range, or one not
// wholly inside the mapping, gives Nothing.
Prefault FileBytes::prefault(const void* begin, std::size_t size) const {
    const auto* b = static_cast<const char*>(begin);
    if (!mapped_ || size == 0 || b < data_ || b > data_ + size_ ||
        size > static_cast<std::size_t>(data_ + size_ - b)) {
        return Prefault::Nothing;
    }
    // madvise wants a page-aligned start; the mapping itself is one.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The start moves down to its page and the length grows to match. With pages of 4096 bytes,
    // 100 bytes at offset 5000 become 1004 bytes from 4096.
    const std::size_t from = (static_cast<std::size_t>(b - data_) / page) * page;
    void* at = const_cast<char*>(data_ + from);
    const std::size_t length = static_cast<std::size_t>(b - data_) + size - from;
#if defined(__linux__)
    // The value is the kernel's; older C libraries lack the name.
    constexpr int populateRead = 22;
    static_assert(
#ifdef MADV_POPULATE_READ
        MADV_POPULATE_READ == populateRead &&
#endif
            true,
        "MADV_POPULATE_READ");
    if (!populateUnwanted()) {
        // Populating returns once the pages are in memory, so it can take as long as the disk
        // does. The advice further down merely asks the kernel to start reading ahead.
        if (::madvise(at, length, populateRead) == 0) return Prefault::Populated;
        // EINVAL: a kernel before 5.14. EFAULT: the file was cut short, a
        // scan will meet its end. Either way the advice below still helps.
    }
#endif
#ifdef MADV_WILLNEED
    if (::madvise(at, length, MADV_WILLNEED) == 0) return Prefault::Advised;
#endif
    return Prefault::Nothing;
}

bool probeReadable(const std::string& path, std::string& reason) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    // A FIFO is not opened: that would release a writer waiting for a reader, and closing it again
    // would break the writer's pipe before the real read. The permission check leaves it alone.
    if (S_ISFIFO(st.st_mode)) {
        if (::access(path.c_str(), R_OK) == 0) return true;
        reason = std::strerror(errno);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

#else

// Here the bytes always come from the copy, and mapped_ is never set.
FileBytes::FileBytes(const std::string& path) {
    if (readWhole(path, copy_, error_)) {
        data_ = copy_.data();
        size_ = copy_.size();
    }
}

// Empty, but it must be complete before the destructor below, which destroys the pointer to it.
struct FileBytes::Ahead {};

FileBytes::~FileBytes() = default;

void FileBytes::prefaultAhead(std::vector<Range>) const {}

Prefault FileBytes::prefault(const void*, std::size_t) const {
    return Prefault::Nothing;
}

// No size or time is recorded on this path, so there is nothing to compare.
bool FileBytes::changed() const {
    return false;
}

bool probeReadable(const std::string& path, std::string& reason) {
    std::ifstream probe(path, std::ios::binary);
    if (probe) return true;
    reason = std::strerror(errno);
    return false;
}

#endif

}  // namespace gridquill::check
