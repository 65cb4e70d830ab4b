// SPDX-License-Identifier: BSD-3-Clause
#include "progress.h"

#include <cstdio>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
// Keeps one status line on stderr while a large file is worked through: the constructor decides
// once whether to show it, update() redraws it at most every 200 ms, and the destructor erases it
// if it was drawn.
static bool stderrIsTerminal() {
    return ::isatty(2) == 1;
}
#else
static bool stderrIsTerminal() {
    return false;
}
#endif

namespace gridquill::check {

namespace {
constexpr std::uint64_t kLargeFile = std::uint64_t{64} << 20;
}

// last_ starts at construction, so work done within the first 200 ms draws nothing.
Progress::Progress(const std::string& file, std::uint64_t fileSize)
    : file_(file),
      size_(fileSize),
      on_(fileSize >= kLargeFile && stderrIsTerminal()),
      last_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(std::uint64_t bytesChecked) {
    if (!on_) return;
    // Text and values are counted apart; the line never shows more than
    // the file holds.
    if (bytesChecked > size_) bytesChecked = size_;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    // The line is erased before each redraw, so a shorter text leaves no remains.
    std::fprintf(stderr, "\r\033[Kgridquill-check: %s: %llu of %llu MiB checked", file_.c_str(),
                 static_cast<unsigned long long>(bytesChecked >> 20),
                 static_cast<unsigned long long>(size_ >> 20));
    std::fflush(stderr);
}

}  // namespace gridquill::check
