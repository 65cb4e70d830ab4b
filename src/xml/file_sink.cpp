#include "xml/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/error.h"

namespace gridquill::xml {

namespace {

// Linux moves at most about 2 GiB per write(2); asking for less keeps each
// call well inside ssize_t.
constexpr std::size_t kMaxWriteCall = std::size_t{1} << 30;

thread_local std::uint64_t injectedByteLimit = FileSink::kNoByteLimit;

// strerror() may share one buffer between threads; the category's message
// does not.
std::string reasonOf(int error) { return std::generic_category().message(error); }

}  // namespace

// The buffer is taken before the file is opened: opening truncates, and
// running out of memory after that would cost the host its old file.
FileSink::FileSink(const char* fileName, std::uint64_t byteLimit)
    : fileName_(fileName), byteLimit_(byteLimit), buffer_(new unsigned char[kBufferSize]) {
    int fd;
    do {
        fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        throw Error("saveXmlDocument: cannot open '" + fileName_ + "': " + reasonOf(error));
    }
    fd_ = fd;
    // Remembered so that a cut file is removed only if it is an ordinary
    // file and the name still leads to it; a device or a file put there by
    // someone else in the meantime is left alone.
    struct stat status;
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
        regular_ = true;
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }
}

FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
}

void FileSink::write(const void* data, std::size_t size) {
    if (failure_ != 0) fail(failure_);
    if (size == 0) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= kDirectWriteSize) {
        writeBufferAnd(bytes, size);
        return;
    }
    if (size > kBufferSize - used_) flush();
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
}

void FileSink::close() {
    if (failure_ != 0) fail(failure_);
    if (fd_ < 0) return;
    flush();
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close reports EINTR, and the
    // data were already handed over; only other errors mean lost data.
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void FileSink::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    used_ = 0;
    if (!regular_) return;
    regular_ = false;
    struct stat status;
    if (::lstat(fileName_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_dev == device_ && status.st_ino == inode_) {
        ::unlink(fileName_.c_str());
    }
}

void FileSink::flush() {
    if (used_ == 0) return;
    // Emptied first: after a failure the buffered bytes are lost for good.
    const std::size_t size = used_;
    used_ = 0;
    writeToFile(buffer_.get(), size);
}

// At most `wanted` bytes, within one call's limit and the injected byte limit.
std::size_t FileSink::roomForNextCall(std::size_t wanted) {
    std::size_t chunk = std::min(wanted, kMaxWriteCall);
    if (byteLimit_ != kNoByteLimit) {
        const std::uint64_t room = byteLimit_ > written_ ? byteLimit_ - written_ : 0;
        if (room == 0) fail(ENOSPC);
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, room));
    }
    return chunk;
}

// The buffered bytes and a large run leave in one call where the kernel
// takes them whole, which keeps a borrowed array from costing a flush of
// its own.
void FileSink::writeBufferAnd(const unsigned char* data, std::size_t size) {
    const unsigned char* head = buffer_.get();
    std::size_t headSize = used_;
    // Emptied first: after a failure the buffered bytes are lost for good.
    used_ = 0;
    while (headSize != 0) {
        const std::size_t chunk = roomForNextCall(headSize + size);
        iovec parts[2];
        parts[0].iov_base = const_cast<unsigned char*>(head);
        parts[0].iov_len = std::min(headSize, chunk);
        parts[1].iov_base = const_cast<unsigned char*>(data);
        parts[1].iov_len = chunk - parts[0].iov_len;
        const ssize_t count = ::writev(fd_, parts, parts[1].iov_len != 0 ? 2 : 1);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (count == 0) fail(EIO);
        auto done = static_cast<std::size_t>(count);
        written_ += done;
        const std::size_t fromHead = std::min(done, headSize);
        head += fromHead;
        headSize -= fromHead;
        done -= fromHead;
        data += done;
        size -= done;
    }
    writeToFile(data, size);
}

void FileSink::writeToFile(const unsigned char* data, std::size_t size) {
    while (size != 0) {
        const std::size_t chunk = roomForNextCall(size);
        const ssize_t count = ::write(fd_, data, chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        // A regular file or device that accepts nothing would loop forever.
        if (count == 0) fail(EIO);
        const auto done = static_cast<std::size_t>(count);
        data += done;
        size -= done;
        written_ += done;
    }
}

void FileSink::fail(int error) {
    failure_ = error;
    throw Error("saveXmlDocument: cannot write '" + fileName_ + "': " + reasonOf(error));
}

ScopedFileByteLimit::ScopedFileByteLimit(std::uint64_t byteLimit) noexcept
    : previous_(injectedByteLimit) {
    injectedByteLimit = byteLimit;
}

ScopedFileByteLimit::~ScopedFileByteLimit() { injectedByteLimit = previous_; }

void saveXmlDocument(const XmlDocument& document, const char* fileName) {
    if (fileName == nullptr) throw Error("saveXmlDocument: no file name is given");
    FileSink sink(fileName, injectedByteLimit);
    try {
        printXml(sink, &document);
        sink.close();
    } catch (...) {
        // A partial document must not pass for a finished one.
        sink.discard();
        throw;
    }
}

}  // namespace gridquill::xml
