// SPDX-License-Identifier: BSD-3-Clause
// A progress line on stderr while a large file is checked, only when
// stderr is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace gridquill::check {

class Progress {
public:
    // Shows nothing for files below `threshold` bytes or when stderr is no
    // terminal.
    Progress(const std::string& file, std::uint64_t fileSize);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::uint64_t bytesChecked);

private:
    std::string file_;
    std::uint64_t size_;
    bool on_ = false;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace gridquill::check
