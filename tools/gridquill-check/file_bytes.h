// SPDX-License-Identifier: BSD-3-Clause
// The whole of a file as one read-only run of bytes: mapped where the
// system can map files, read into memory otherwise.
//
// Only regular files, pipes and FIFOs are read. Devices, sockets,
// directories and the kernel's own file systems (/proc, /sys) are refused:
// they either never end (/dev/zero), or reading them has effects
// (/proc/self/mem). A pipe or FIFO is read up to a limit; a FIFO that
// gives no byte and no end within a wait is given up.
//
// A mapped file that another process cuts short while it is read would
// raise SIGBUS at the first page past its new end. While a FileBytes is
// mapped, such a fault is answered by mapping zero pages over the rest of
// the run and marking the file as changed, so that the caller reports
// that instead of dying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gridquill::check {

struct ReadLimits {
    // Most bytes read from a pipe or FIFO (a regular file is mapped and
    // has its own size).
    std::uint64_t pipeBytes = std::uint64_t{4} << 30;
    // How long a FIFO may stay silent (no byte, no end) before it is given
    // up; pipes made by the shell (`|`, `<(...)`) are waited for without
    // limit, since a process at their other end exists.
    double fifoWaitSeconds = 10;
};

// The limits of every FileBytes opened after the call.
void setReadLimits(const ReadLimits& limits);
const ReadLimits& readLimits();

// How prefault() brought in the pages of a range.
enum class Prefault {
    Populated,  // mapped in one call (MADV_POPULATE_READ, Linux 5.14+)
    Advised,    // read ahead as advised (MADV_WILLNEED): the kernel lacks the above
    Nothing,    // not mapped (read into memory), or no such call
};

class FileBytes {
public:
    // Opens and maps (or reads) the file; on failure `error()` says why.
    // GRIDQUILL_CHECK_NO_MMAP=1 in the environment takes the reading path.
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool mapped() const { return mapped_; }
    const std::string& error() const { return error_; }

    // Brings in now the pages of [begin, begin + size), a range of data(),
    // so that a scan of it takes no page fault every few pages: on a file
    // warm in the cache those faults cost more than the scan. Where the
    // file was cut short the call maps what is left and fails quietly; the
    // scan then meets the end as it would without it.
    // GRIDQUILL_CHECK_NO_POPULATE=1 in the environment takes the fallback.
    Prefault prefault(const void* begin, std::size_t size) const;

    // prefault() of each range in turn, in a second thread, so that the
    // kernel maps the pages of the ranges the caller reads later while it
    // reads the earlier ones. Waits for the ranges of a call before. The
    // thread is done before the file is unmapped.
    using Range = std::pair<const void*, std::size_t>;
    void prefaultAhead(std::vector<Range> ranges) const;

    // Whether the file was cut short or written to since it was opened: its
    // bytes as seen may be neither the old nor the new file.
    bool changed() const;

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    int fd_ = -1;
    std::int64_t fileSize_ = -1;  // of a regular file when opened
    std::int64_t modifiedSeconds_ = 0, modifiedNanoseconds_ = 0;
    std::vector<char> copy_;
    std::string error_;
    struct Ahead;
    mutable std::unique_ptr<Ahead> ahead_;
};

// Whether the file could be opened for reading, without waiting and
// without opening it where opening has effects (a FIFO: its writer would
// see a reader come and go). False with the reason otherwise.
bool probeReadable(const std::string& path, std::string& reason);

}  // namespace gridquill::check
