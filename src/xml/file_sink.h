// Output of a printed document to a file, over the POSIX calls so that every
// failure is seen with its reason and a file cut short can be removed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "xml/xml_printer.h"

namespace gridquill::xml {

// A buffered writer to one file. Failures throw gridquill::Error with the
// messages of saveXmlDocument ("saveXmlDocument: cannot open '<name>': ..."
// and "saveXmlDocument: cannot write '<name>': ...").
class FileSink final : public XmlCharSink {
public:
    // What a write adds to the host's memory is at most this buffer (its
    // pages are touched only as far as it fills), whatever the size of the
    // data: runs of kDirectWriteSize bytes or more never pass through it.
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;
    static constexpr std::size_t kDirectWriteSize = std::size_t{1} << 16;
    static constexpr std::uint64_t kNoByteLimit = std::numeric_limits<std::uint64_t>::max();

    // Creates or truncates fileName (O_WRONLY | O_CREAT | O_TRUNC, mode 0666
    // before the umask). byteLimit is a fault-injection seam for tests: once
    // that many bytes have reached the file, the next write(2) is treated as
    // failed with ENOSPC, as on a full disk.
    explicit FileSink(const char* fileName, std::uint64_t byteLimit = kNoByteLimit);
    // Closes a file still open without flushing and without removing it:
    // finish with close(), or give up with discard().
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Runs of at least kDirectWriteSize bytes go to the file straight from
    // the caller's memory, in one writev(2) with whatever the buffer holds.
    void write(const void* data, std::size_t size) override;
    // Writes out the buffer and closes the file.
    void close();
    // Closes the file without flushing and removes it, provided it was a
    // regular file and the name still leads to that same file.
    void discard() noexcept;

private:
    void flush();
    void writeToFile(const unsigned char* data, std::size_t size);
    void writeBufferAnd(const unsigned char* data, std::size_t size);
    std::size_t roomForNextCall(std::size_t wanted);
    [[noreturn]] void fail(int error);

    std::string fileName_;
    std::uint64_t byteLimit_;
    std::uint64_t written_ = 0;
    int fd_ = -1;
    int failure_ = 0;
    bool regular_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t used_ = 0;
};

// Fault-injection seam for tests that reach saveXmlDocument through the
// writers: while an instance lives, every saveXmlDocument on this thread
// opens its FileSink with this byte limit. Instances nest.
class ScopedFileByteLimit {
public:
    explicit ScopedFileByteLimit(std::uint64_t byteLimit) noexcept;
    ~ScopedFileByteLimit();
    ScopedFileByteLimit(const ScopedFileByteLimit&) = delete;
    ScopedFileByteLimit& operator=(const ScopedFileByteLimit&) = delete;

private:
    std::uint64_t previous_;
};

}  // namespace gridquill::xml
