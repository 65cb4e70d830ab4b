// SPDX-License-Identifier: BSD-3-Clause
// A file written from its start and then only appended to, one write per
// call. POSIX open and write where there are: libstdc++ turns a failed
// allocation inside a stream's open into a failed open that keeps blocks.
// std::ofstream elsewhere.
#pragma once

#include <fstream>
#include <string>

namespace gridquill::hl {

class AppendFile {
public:
    // byStream picks the std::ofstream fallback where POSIX is at hand too,
    // so that the tests run both.
    explicit AppendFile(bool byStream = false) : byStream_(byStream) {}
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Creates or truncates the file at `path` (UTF-8); false when it cannot.
    bool open(const std::string& path);
    bool isOpen() const noexcept { return fd_ >= 0 || stream_.is_open(); }
    // Writes all of `bytes` at the end; false when it cannot (a part may be
    // written).
    bool write(const std::string& bytes);
    void close() noexcept;
    // errno of the last failed open or write where the system gave one,
    // else 0.
    int error() const noexcept { return error_; }

private:
    bool byStream_;
    int error_ = 0;
    int fd_ = -1;
    std::ofstream stream_;
};

}  // namespace gridquill::hl
