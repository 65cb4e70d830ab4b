// SPDX-License-Identifier: BSD-3-Clause
// OutputFile's writes over the POSIX calls.
#include "file/output_file.h"

#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "file/write_signal.h"

namespace gridquill::file {

// The sizes must not both be 0: an empty write returns 0, which ends below as an EIO failure.
std::size_t OutputFile::write(const void* head, std::size_t headSize, const void* tail,
                              std::size_t tailSize) {
    const int fd = static_cast<int>(target_.handle());
    for (;;) {
        ssize_t count;
        if (tailSize == 0 || headSize == 0) {
            count = headSize != 0 ? ::write(fd, head, headSize) : ::write(fd, tail, tailSize);
        } else {
            iovec parts[2];
            // writev only reads these runs; the casts are needed because iov_base is not const.
            parts[0].iov_base = const_cast<void*>(head);
            parts[0].iov_len = headSize;
            parts[1].iov_base = const_cast<void*>(tail);
            parts[1].iov_len = tailSize;
            count = ::writev(fd, parts, 2);
        }
        // A short count is returned as it is: of head 100 and tail 70000, a count of 40 makes
        // FileSink::writeParts call again from byte 40 of head.
        if (count > 0) {
            target_.addWritten(static_cast<std::uint64_t>(count));
            return static_cast<std::size_t>(count);
        }
        // EINTR means no byte was moved, so sending the same runs again duplicates nothing.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) WriteSignalGuard::noteError(errno);
        // A file or device that accepts nothing would loop forever.
        target_.failWrite(systemErrorText(count == 0 ? EIO : errno));
    }
}

}  // namespace gridquill::file
