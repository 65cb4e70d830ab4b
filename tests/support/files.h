// SPDX-License-Identifier: BSD-3-Clause
// Test helpers for files: a scratch directory removed at the end of the
// test, and whole-file reads for byte comparisons.
#pragma once

#include <cstdlib>
#include <filesystem>
#if defined(_WIN32)
#include <process.h>

#include <atomic>
#include <random>
#endif
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace gridquill::testing {

// Gives each test a fresh directory that exists as long as the object does, plus free functions
// that fill and inspect files by path. The constructor creates the directory and aborts the
// process if it cannot, so later code may rely on it; the destructor deletes the whole tree. Tests
// build names inside it and pass them to the free functions, which share no state with it. Those
// functions don't report I/O errors: a failure looks like an empty or absent result.
class ScratchDir {
public:
    ScratchDir() {
#if defined(_WIN32)
        // No mkdtemp: a name of this process's own, made with
        // create_directory, which fails on a name that exists.
        static std::atomic<unsigned> count{0};
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) std::abort();
        // Tells this run apart from directories left behind by an earlier process that had the
        // same id.
        const unsigned salt = std::random_device{}();
        for (int attempt = 0;; ++attempt) {
            if (attempt == 100) std::abort();
            path_ = base / ("gridquill-test-" + std::to_string(::_getpid()) + "-" +
                            std::to_string(count++) + "-" + std::to_string(salt));
            // False for a taken name and for an error alike, so each retry uses the next count,
            // and an unusable base directory ends in the abort after 100 tries.
            if (std::filesystem::create_directory(path_, error)) break;
        }
#else
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/gridquill-test-XXXXXX";
        // mkdtemp replaces the six X characters in place and creates the directory, so it needs a
        // writable buffer.
        char* made = ::mkdtemp(pattern.data());
        if (made == nullptr) std::abort();
        path_ = made;
#endif
    }
    ~ScratchDir() {
        std::error_code ignored;
        // A test may have taken away the directory's own permissions, without which its entries
        // could not be listed or removed. The error_code overloads matter because an exception
        // leaving a destructor ends the program.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same directory a second time, while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as "", just like an empty one; use exists() to tell them
// apart.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// The names in `directory` that a save's temporary files have: a leading
// "." and the ".gridquill-tmp" ending.
inline std::vector<std::string> temporaryFilesIn(const std::string& directory) {
    static const std::string suffix = ".gridquill-tmp";
    std::vector<std::string> found;
    std::error_code ignored;
    // A directory that cannot be opened gives an end iterator, hence an empty result. The order of
    // entries is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        const std::string name = entry.path().filename().string();
        // The strict size test keeps the subtraction below from wrapping and rejects a file named
        // just like the suffix. For ".a.gridquill-tmp", 16 characters, the comparison starts at 16
        // - 14 = 2.
        if (name.size() > suffix.size() && name[0] == '.' &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

}  // namespace gridquill::testing
