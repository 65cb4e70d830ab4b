// SPDX-License-Identifier: BSD-3-Clause
// UTF-8 names to and from std::filesystem paths, the same under C++17 and
// C++20 (where u8path is deprecated and u8string returns char8_t).
#pragma once

#include <filesystem>
#include <string>

namespace gridquill::hl {

inline std::filesystem::path pathFromUtf8(const std::string& name) {
#if defined(__cpp_char8_t) && __cplusplus > 201703L
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::u8path(name);
#endif
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace gridquill::hl
