// SPDX-License-Identifier: BSD-3-Clause
// The names in a directory, for the step files a restart must not write
// over. POSIX readdir where there is one: libstdc++'s directory_iterator
// allocates inside noexcept code, so that running out of memory while
// listing would terminate the host; elsewhere std::filesystem.
#pragma once

#include <functional>
#include <string>

namespace gridquill::hl {

// Calls `each` with every name in `directory` (UTF-8; empty: the working
// directory), "." and ".." aside. Returns false when the directory cannot be
// listed. Exceptions of `each` and bad_alloc pass through.
bool forEachName(const std::string& directory, const std::function<void(const std::string&)>& each);

// The same through std::filesystem, the fallback where there is no
// readdir; exported to the tests so that both are run.
bool forEachNameByFilesystem(const std::string& directory,
                             const std::function<void(const std::string&)>& each);

}  // namespace gridquill::hl
