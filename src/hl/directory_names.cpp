// SPDX-License-Identifier: BSD-3-Clause
// Listing a directory without the standard library's noexcept allocation.
#include "directory_names.h"

#include "utf8_path.h"

#include <filesystem>
#include <memory>

#if defined(__has_include)
#if __has_include(<dirent.h>) && !defined(_WIN32)
#include <dirent.h>
// Without __has_include, or on Windows, this stays undefined and forEachName takes the
// std::filesystem path.
#define GRIDQUILL_HL_HAVE_READDIR 1
#endif
#endif

namespace gridquill::hl {

bool forEachNameByFilesystem(const std::string& directory,
                             const std::function<void(const std::string&)>& each) {
    namespace fs = std::filesystem;
    // Advancing the iterator can throw as well as opening it, so false may come after some names
    // have already been passed to each. The iterator leaves out "." and ".." by itself.
    try {
        for (fs::directory_iterator it(directory.empty() ? fs::path(".") : pathFromUtf8(directory));
             it != fs::directory_iterator(); ++it)
            each(utf8FromPath(it->path().filename()));
    } catch (const fs::filesystem_error&) {
        return false;
    }
    return true;
}

bool forEachName(const std::string& directory,
                 const std::function<void(const std::string&)>& each) {
#if defined(GRIDQUILL_HL_HAVE_READDIR)
    // The unique_ptr closes the directory on return and also when each throws.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()),
                                                 ::closedir);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Copied before each runs, because a later readdir on the same stream may overwrite the
        // entry.
        const std::string name(entry->d_name);
        if (name != "." && name != "..") each(name);
    }
    return true;
#else
    return forEachNameByFilesystem(directory, each);
#endif
}

}  // namespace gridquill::hl
