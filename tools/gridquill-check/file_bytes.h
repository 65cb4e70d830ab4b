// SPDX-License-Identifier: BSD-3-Clause
// The whole of a file as one read-only run of bytes: mapped where the
// system can map files, read into memory otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gridquill::check {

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

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::vector<char> copy_;
    std::string error_;
};

}  // namespace gridquill::check
