// SPDX-License-Identifier: BSD-3-Clause
#include "file_bytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define GRIDQUILL_CHECK_HAVE_MMAP 1
#endif

namespace gridquill::check {

namespace {

bool readWhole(const std::string& path, std::vector<char>& into, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    into.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "read failed";
        return false;
    }
    return true;
}

bool mappingWanted() {
    const char* off = std::getenv("GRIDQUILL_CHECK_NO_MMAP");
    return off == nullptr || *off == '\0' || std::strcmp(off, "0") == 0;
}

}  // namespace

FileBytes::FileBytes(const std::string& path) {
#ifdef GRIDQUILL_CHECK_HAVE_MMAP
    if (mappingWanted()) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = std::strerror(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            error_ = "is a directory";
            return;
        }
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE,
                             fd, 0);
            if (p != MAP_FAILED) {
                ::madvise(p, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
                ::close(fd);
                data_ = static_cast<const char*>(p);
                size_ = static_cast<std::size_t>(st.st_size);
                mapped_ = true;
                return;
            }
        }
        ::close(fd);
    }
#endif
    if (readWhole(path, copy_, error_)) {
        data_ = copy_.data();
        size_ = copy_.size();
    }
}

FileBytes::~FileBytes() {
#ifdef GRIDQUILL_CHECK_HAVE_MMAP
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
#endif
}

}  // namespace gridquill::check
