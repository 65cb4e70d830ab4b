// SPDX-License-Identifier: BSD-3-Clause
// A write either leaves the whole new file at its name or the old file (or
// no file) as it was, also when the process is killed during the write,
// when two threads write one name, when the disk or the file-size limit
// runs out, and when a pipe's reader goes away; and it never ends the host
// or needs more than a small thread stack.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gridquill.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/last_error.h"
#include "vtk/writer_fixture.h"

using namespace gridquill::testing;

namespace {

class WholeFiles : public WriterTest {
protected:
    // A piece whose points are `count` borrowed Float64 triples at `values`.
    GqPiece* pieceOver(const double* values, std::uint64_t count) {
        return piece(count, 1, borrow(values, 3 * count, GQ_DATA_TYPE_FLOAT64),
                     text(std::vector<std::int32_t>{0}, GQ_DATA_TYPE_INT32),
                     text(std::vector<std::int32_t>{1}, GQ_DATA_TYPE_INT32),
                     text(std::vector<std::uint8_t>{1}, GQ_DATA_TYPE_UINT8));
    }
    // A whole grid file of about `bytes`, its values depending on `seed`.
    std::string gridFile(GqPiece*& into, std::size_t bytes, double seed) {
        values_.emplace_back(bytes / 8 / 3 * 3);
        std::vector<double>& values = values_.back();
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = seed + static_cast<double>(i);
        into = pieceOver(values.data(), values.size() / 3);
        const std::string path = dir_.file("reference.vtu");
        EXPECT_TRUE(writeVtuFile(&into, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str())) << lastError();
        std::string bytesWritten = readFile(path);
        std::remove(path.c_str());
        return bytesWritten;
    }
    bool write(GqPiece* piece, const std::string& path) {
        return writeVtuFile(&piece, 1, GQ_BYTE_ORDER_LITTLE_ENDIAN, path.c_str());
    }

    std::vector<std::vector<double>> values_;
};

// The old file stays byte for byte, and at most one temporary file with the
// documented name is left for the user to delete.
TEST_F(WholeFiles, AProcessKilledMidWriteLeavesTheOldFile) {
    GqPiece* small = nullptr;
    const std::string old = gridFile(small, 4096, 0.5);
    const std::string path = dir_.file("big.vtu");
    // A gibibyte of zero pages: large enough that the write takes a while,
    // and it costs no memory.
    constexpr std::size_t kBytes = std::size_t{1} << 30;
    void* zeros = ::mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    GqPiece* big = pieceOver(static_cast<const double*>(zeros), kBytes / 24);

    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        writeFile(path, old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(write(big, path) ? 0 : 1);
        // Killed as soon as a temporary file holds a mebibyte: mid-write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!caught && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : temporaryFilesIn(dir_.path().string())) {
                struct stat status;
                if (::stat(dir_.file(name).c_str(), &status) == 0 && status.st_size > (1 << 20)) {
                    caught = ::kill(child, SIGKILL) == 0;
                }
            }
            if (!caught && ::waitpid(child, nullptr, WNOHANG) == child) break;
            ::usleep(200);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (caught) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            for (const std::string& name : temporaryFilesIn(dir_.path().string())) std::remove(dir_.file(name).c_str());
        }
    }
    ::munmap(zeros, kBytes);
    ASSERT_TRUE(caught) << "the write never got under way";
    EXPECT_TRUE(readFile(path) == old) << "the old file was touched";
    const std::vector<std::string> left = temporaryFilesIn(dir_.path().string());
    ASSERT_LE(left.size(), 1u);
    for (const std::string& name : left) {
        EXPECT_EQ(name.rfind(".big.vtu.", 0), 0u) << name;
    }
}

// Each successful call leaves one whole document, the last one renamed, and
// a reader opening the name meanwhile always finds one whole document too.
TEST_F(WholeFiles, TwoThreadsWritingOneNameLeaveOneWholeDocument) {
    GqPiece* first = nullptr;
    GqPiece* second = nullptr;
    const std::string one = gridFile(first, 300000, 1.0);
    const std::string other = gridFile(second, 500000, 2.0);
    const std::string path = dir_.file("shared.vtu");
    writeFile(path, one);
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (writing) {
            const std::string now = readFile(path);
            ++reads;
            if (now != one && now != other) ++torn;
        }
    });
    for (int round = 0; round < 100; ++round) {
        bool results[2] = {false, false};
        std::thread a([&] { results[0] = write(first, path); });
        std::thread b([&] { results[1] = write(second, path); });
        a.join();
        b.join();
        EXPECT_TRUE(results[0] && results[1]) << "round " << round;
        const std::string now = readFile(path);
        EXPECT_TRUE(now == one || now == other) << "round " << round << ": a mix of " << now.size() << " bytes";
        if (HasFailure()) break;
    }
    writing = false;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads during the writes";
    EXPECT_TRUE(temporaryFilesIn(dir_.path().string()).empty());
}

volatile sig_atomic_t sizeSignalsCaught = 0;
void countSizeSignal(int) { sizeSignalsCaught = sizeSignalsCaught + 1; }

bool signalPending(int signal) {
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
}

bool signalBlocked(int signal) {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

// A file-size limit, under every way a host may have set SIGXFSZ up: the
// call fails with "File too large" (at the default action the child would
// die of the signal), the old file stays, no temporary file is left, the
// handler never runs, and the mask and pending set are as they were.
TEST_F(WholeFiles, AFileSizeLimitFailsTheWriteAndKeepsTheOldFileWhateverTheHostDoesWithSigxfsz) {
    GqPiece* small = nullptr;
    GqPiece* large = nullptr;
    const std::string old = gridFile(small, 4096, 0.5);
    gridFile(large, 3 << 20, 9.0);
    const std::string path = dir_.file("limited.vtu");
    writeFile(path, old);
    struct Disposition {
        const char* what;
        void (*handler)(int);
        bool blocked;
        bool pending;  // one already waiting when the write starts
    };
    const Disposition dispositions[] = {
        {"ignored", SIG_IGN, false, false},
        {"caught", countSizeSignal, false, false},
        {"blocked", SIG_DFL, true, false},
        {"blocked with one pending", SIG_DFL, true, true},
        {"default action", SIG_DFL, false, false},
    };
    const auto outcome = runInChild([&] {
        rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1 << 20;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        std::string report;
        for (const Disposition& d : dispositions) {
            struct sigaction action {};
            action.sa_handler = d.handler;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGXFSZ, &action, nullptr);
            sigset_t sizeSet;
            sigemptyset(&sizeSet);
            sigaddset(&sizeSet, SIGXFSZ);
            ::pthread_sigmask(d.blocked ? SIG_BLOCK : SIG_UNBLOCK, &sizeSet, nullptr);
            if (d.pending) ::pthread_kill(::pthread_self(), SIGXFSZ);
            sizeSignalsCaught = 0;
            report += std::string(d.what) + ": " + (write(large, path) ? std::string("(written)") : lastError());
            report += readFile(path) == old ? ", old kept" : ", old lost";
            report += ", " + std::to_string(temporaryFilesIn(dir_.path().string()).size()) + " left";
            report += ", caught " + std::to_string(sizeSignalsCaught);
            report += signalBlocked(SIGXFSZ) == d.blocked ? "" : ", mask changed";
            report += signalPending(SIGXFSZ) == d.pending ? "\n" : ", pending changed\n";
            if (signalPending(SIGXFSZ)) {
                const timespec noWait{0, 0};
                ::sigtimedwait(&sizeSet, nullptr, &noWait);
            }
        }
        return report;
    });
    ASSERT_TRUE(outcome) << "the child did not live through the writes";
    const std::string tooLarge = "saveXmlDocument: cannot write '" + path + "': File too large";
    std::string expected;
    for (const Disposition& d : dispositions) expected += std::string(d.what) + ": " + tooLarge + ", old kept, 0 left, caught 0\n";
    EXPECT_EQ(*outcome, expected);
}

// A working directory whose absolute name is longer than PATH_MAX: a new
// file is made, an existing one and the target of a link to it are
// replaced, all by relative names, as a shell would.
TEST_F(WholeFiles, AWorkingDirectoryDeeperThanPathMaxGetsItsFilesReplaced) {
    GqPiece* small = nullptr;
    const std::string expected = gridFile(small, 4096, 0.5);
    const std::string step(200, 'd');
    const int levels = PATH_MAX / 200 + 2;
    const auto outcome = runInChild([&] {
        if (::chdir(dir_.path().c_str()) != 0) return std::string("no chdir");
        for (int i = 0; i < levels; ++i) {
            if (::mkdir(step.c_str(), 0755) != 0 || ::chdir(step.c_str()) != 0) return std::string("no deep directory");
        }
        std::string report;
        const auto attempt = [&](const char* name, const char* file) {
            struct stat before {}, after {};
            const bool existed = ::stat(file, &before) == 0;
            report += std::string(name) + ": " + (write(small, name) ? std::string("(written)") : lastError());
            ::stat(file, &after);
            report += readFile(file) == expected ? ", whole" : ", not whole";
            report += !existed ? ", created" : after.st_ino != before.st_ino ? ", replaced" : ", in place";
            report += ", " + std::to_string(temporaryFilesIn(".").size()) + " left\n";
        };
        attempt("x.vtu", "x.vtu");
        attempt("x.vtu", "x.vtu");
        if (::symlink("x.vtu", "link.vtu") != 0) return std::string("no link");
        attempt("link.vtu", "x.vtu");
        struct stat link;
        report += ::lstat("link.vtu", &link) == 0 && S_ISLNK(link.st_mode) ? "link kept\n" : "link lost\n";
        // Taken down here: the scratch directory's removal goes by absolute
        // names, which this depth is past.
        ::unlink("link.vtu");
        ::unlink("x.vtu");
        for (int i = 0; i < levels; ++i) {
            if (::chdir("..") != 0 || ::rmdir(step.c_str()) != 0) return report + "not taken down\n";
        }
        return report;
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome,
              "x.vtu: (written), whole, created, 0 left\n"
              "x.vtu: (written), whole, replaced, 0 left\n"
              "link.vtu: (written), whole, replaced, 0 left\n"
              "link kept\n");
}

volatile sig_atomic_t alarmsRung = 0;
const char* fifoForTheAlarm = nullptr;
// Rings every few milliseconds; should the interrupted open be retried, a
// reader comes after some rings, so that the test ends either way.
void ringAlarm(int) {
    alarmsRung = alarmsRung + 1;
    if (alarmsRung == 5) ::open(fifoForTheAlarm, O_RDONLY | O_NONBLOCK);
}

// A FIFO with no reader blocks the open; a host's alarm handler set without
// SA_RESTART interrupts it, and the call fails with that reason as a plain
// open() would, instead of waiting on.
TEST_F(WholeFiles, AnInterruptedOpenOfAFifoFailsWithItsReason) {
    GqPiece* small = nullptr;
    gridFile(small, 4096, 0.5);
    const std::string path = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    fifoForTheAlarm = path.c_str();
    const auto outcome = runInChild([&] {
        struct sigaction action {};
        action.sa_handler = ringAlarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGALRM, &action, nullptr);
        const itimerval every{{0, 20000}, {0, 20000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
        const std::string result = write(small, path) ? std::string("(written)") : lastError();
        const itimerval stop{};
        ::setitimer(ITIMER_REAL, &stop, nullptr);
        return result;
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, "saveXmlDocument: cannot open '" + path + "': Interrupted system call");
}

// A small tmpfs, mounted in a mount namespace of a child process, whose
// space or inodes run out: where the temporary file cannot even be made the
// call fails with "cannot create", where it fills up with "cannot write";
// either way the old file keeps its bytes.
TEST_F(WholeFiles, ADirectoryWithoutSpaceOrInodesKeepsTheOldFile) {
    GqPiece* small = nullptr;
    GqPiece* large = nullptr;
    const std::string old = gridFile(small, 4096, 0.5);
    gridFile(large, 3 << 20, 9.0);
    const std::string mountPoint = dir_.file("small");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    const std::string path = mountPoint + "/a.vtu";
    const auto outcome = runInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
        if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m,nr_inodes=32") != 0) {
            return std::string("skip: mount: ") + std::strerror(errno);
        }
        std::string report;
        writeFile(path, old);
        report += (write(large, path) ? std::string("(written)") : lastError()) + "\n";
        report += (readFile(path) == old ? "old kept" : "old lost") + std::string("\n");
        report += std::to_string(temporaryFilesIn(mountPoint).size()) + " left\n";
        for (int i = 0;; ++i) {
            const std::string filler = mountPoint + "/f" + std::to_string(i);
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) break;
            ::close(fd);
        }
        report += (write(small, path) ? std::string("(written)") : lastError()) + "\n";
        report += (readFile(path) == old ? "old kept" : "old lost") + std::string("\n");
        return report;
    });
    ASSERT_TRUE(outcome);
    if (outcome->rfind("skip: ", 0) == 0) GTEST_SKIP() << *outcome;
    EXPECT_EQ(*outcome, "saveXmlDocument: cannot write '" + path + "': No space left on device\n"
                        "old kept\n0 left\n"
                        "saveXmlDocument: cannot create '" + path + "': No space left on device\n"
                        "old kept\n");
}

// Writable files in directories that take no new file: a read-only mount
// (EROFS; the file is bound into it from a writable one) and an immutable
// directory (EPERM). Both are written in place, in a child process with a
// mount namespace of its own.
TEST_F(WholeFiles, AWritableFileInADirectoryThatTakesNoNewFileIsWrittenInPlace) {
    GqPiece* small = nullptr;
    const std::string expected = gridFile(small, 4096, 0.5);
    const std::string writable = dir_.file("writable");
    const std::string readOnly = dir_.file("read-only");
    ASSERT_EQ(::mkdir(writable.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    const auto outcome = runInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
        if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", writable.c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount("tmpfs", readOnly.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string("skip: mount: ") + std::strerror(errno);
        }
        std::string report;
        const auto attempt = [&](const std::string& path) {
            struct stat before, after;
            ::stat(path.c_str(), &before);
            report += (write(small, path) ? std::string("(written)") : lastError()) + "\n";
            ::stat(path.c_str(), &after);
            report += readFile(path) == expected ? "whole" : "not whole";
            report += after.st_ino == before.st_ino ? ", in place\n" : ", replaced\n";
        };
        // EROFS: the directory's mount is read-only, the file's is not.
        const std::string source = writable + "/source.vtu";
        const std::string bound = readOnly + "/bound.vtu";
        writeFile(source, "old contents");
        writeFile(bound, "");
        if (::mount(source.c_str(), bound.c_str(), "none", MS_BIND, nullptr) != 0 ||
            ::mount("none", readOnly.c_str(), "none", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("skip: read-only mount: ") + std::strerror(errno);
        }
        attempt(bound);
        // EPERM: an immutable directory still lets its files be written.
        const std::string immutable = writable + "/immutable";
        ::mkdir(immutable.c_str(), 0755);
        const std::string inside = immutable + "/a.vtu";
        writeFile(inside, "old contents");
        const int fd = ::open(immutable.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            return report + "skip: no file attributes here\n";
        }
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) return report + "skip: no immutable directories here\n";
        attempt(inside);
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        return report;
    });
    ASSERT_TRUE(outcome);
    if (outcome->rfind("skip: ", 0) == 0) GTEST_SKIP() << *outcome;
    const std::string once = "(written)\nwhole, in place\n";
    if (outcome->find("skip: ") != std::string::npos) {
        EXPECT_EQ(outcome->substr(0, once.size()), once);
        GTEST_SKIP() << outcome->substr(once.size());
    }
    EXPECT_EQ(*outcome, once + once);
}

volatile sig_atomic_t pipeSignalsCaught = 0;
void countPipeSignal(int) { pipeSignalsCaught = pipeSignalsCaught + 1; }

bool pipeSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

bool pipeSignalBlocked() {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

// A FIFO whose reader closes after 100 bytes, under every way a host may
// have set SIGPIPE up: the call fails with "Broken pipe", the host lives on
// (with SIGPIPE at its default action the test would end here with 141),
// the handler never runs, and the mask and pending set are as they were.
TEST_F(WholeFiles, AReaderThatGoesAwayFailsTheWriteWhateverTheHostDoesWithSigpipe) {
    GqPiece* large = nullptr;
    gridFile(large, 3 << 20, 4.0);
    const std::string path = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    struct Disposition {
        const char* what;
        void (*handler)(int);
        bool blocked;
        bool pending;  // one already waiting when the write starts
    };
    const Disposition dispositions[] = {
        {"ignored", SIG_IGN, false, false},
        {"caught", countPipeSignal, false, false},
        {"blocked", SIG_DFL, true, false},
        {"blocked with one pending", SIG_DFL, true, true},
        {"default action", SIG_DFL, false, false},
    };
    for (const Disposition& d : dispositions) {
        SCOPED_TRACE(d.what);
        struct sigaction action {}, previous {};
        action.sa_handler = d.handler;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(::sigaction(SIGPIPE, &action, &previous), 0);
        sigset_t pipeSet, oldMask;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        ::pthread_sigmask(d.blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipeSet, &oldMask);
        if (d.pending) ::pthread_kill(::pthread_self(), SIGPIPE);
        pipeSignalsCaught = 0;

        std::thread reader([&] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            char buffer[100];
            EXPECT_GT(::read(fd, buffer, sizeof buffer), 0);
            ::close(fd);
        });
        const bool written = write(large, path);
        const std::string message = lastError();
        reader.join();

        EXPECT_FALSE(written);
        EXPECT_EQ(message, "saveXmlDocument: cannot write '" + path + "': Broken pipe");
        EXPECT_EQ(pipeSignalsCaught, 0);
        EXPECT_EQ(pipeSignalBlocked(), d.blocked);
        EXPECT_EQ(pipeSignalPending(), d.pending);
        if (pipeSignalPending()) {
            const timespec noWait{0, 0};
            ::sigtimedwait(&pipeSet, nullptr, &noWait);
        }
        ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        ::sigaction(SIGPIPE, &previous, nullptr);
    }
}

// The smallest stack a host might give a writing thread: 32 KiB on x86-64,
// or the platform's minimum where that is larger.
std::size_t smallStackSize() {
    std::size_t size = 32 * 1024;
    const long minimum = ::sysconf(_SC_THREAD_STACK_MIN);
    if (minimum > 0 && static_cast<std::size_t>(minimum) > size) size = static_cast<std::size_t>(minimum);
    return size;
}

struct StackRun {
    std::function<void()> body;
};

void* runOnStack(void* run) {
    static_cast<StackRun*>(run)->body();
    return nullptr;
}

// A 4-piece file with 100 result arrays, a collection, and a write that
// fails, each on a thread with the small stack.
TEST_F(WholeFiles, WritesNeedNoMoreThanASmallThreadStack) {
    const std::vector<double> values = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<std::int64_t> cells = {0, 1, 2, 3};
    std::vector<GqPiece*> pieces;
    for (int p = 0; p < 4; ++p) {
        GqPiece* one = piece(4, 1, text(values, GQ_DATA_TYPE_FLOAT64), text(cells, GQ_DATA_TYPE_INT64),
                             text(std::vector<std::int64_t>{4}, GQ_DATA_TYPE_INT64),
                             text(std::vector<std::uint8_t>{10}, GQ_DATA_TYPE_UINT8));
        for (int i = 0; i < 100; ++i) {
            const std::string name = "result " + std::to_string(i);
            GqDataArray* result = i % 2 ? text(values, GQ_DATA_TYPE_FLOAT64, name.c_str(), i % 6)
                                        : appended(values, GQ_DATA_TYPE_FLOAT64, name.c_str(), i % 6);
            (i % 3 ? addPiecePointResultDataArray : addPieceCellResultDataArray)(one, result);
        }
        pieces.push_back(one);
    }
    std::vector<GqPvdItem*> items;
    for (int i = 0; i < 50; ++i) items.push_back(item(0.5f * static_cast<float>(i), i, "step.vtu"));
    const std::string grid = dir_.file("grid.vtu");
    const std::string collection = dir_.file("series.pvd");
    ASSERT_TRUE(writeVtuFile(pieces.data(), pieces.size(), 0, grid.c_str())) << lastError();
    ASSERT_TRUE(writePvdFile(items.data(), items.size(), 0, collection.c_str())) << lastError();
    const std::string expectedGrid = readFile(grid);
    const std::string expectedCollection = readFile(collection);
    std::remove(grid.c_str());
    std::remove(collection.c_str());

    bool gridWritten = false, collectionWritten = false, missingFailed = false;
    std::string missingError;
    StackRun run{[&] {
        gridWritten = writeVtuFile(pieces.data(), pieces.size(), 1, grid.c_str()) &&
                      writeVtuFile(pieces.data(), pieces.size(), 0, grid.c_str());
        collectionWritten = writePvdFile(items.data(), items.size(), 0, collection.c_str());
        missingFailed = !writeVtuFile(pieces.data(), pieces.size(), 0, dir_.file("no/such.vtu").c_str());
        missingError = lastError();
    }};
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, smallStackSize()), 0);
    pthread_t thread;
    ASSERT_EQ(::pthread_create(&thread, &attributes, runOnStack, &run), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
    EXPECT_TRUE(gridWritten);
    EXPECT_TRUE(collectionWritten);
    EXPECT_TRUE(readFile(grid) == expectedGrid);
    EXPECT_TRUE(readFile(collection) == expectedCollection);
    EXPECT_TRUE(missingFailed);
    EXPECT_EQ(missingError, "saveXmlDocument: cannot open '" + dir_.file("no/such.vtu") +
                                "': No such file or directory");
}

}  // namespace
