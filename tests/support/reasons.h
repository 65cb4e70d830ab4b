// SPDX-License-Identifier: BSD-3-Clause
// The reasons that file messages give, as this platform words them: the
// POSIX texts, or on Windows the system's text for the error code without
// the line break and full stop that it ends with.
#pragma once

#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace gridquill::testing {

#if defined(_WIN32)
inline std::string systemReason(DWORD code) {
    char text[512];
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                                    sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    return std::string(text, length);
}
#endif

// A directory on the way to the name is missing.
inline std::string missingDirectoryReason() {
#if defined(_WIN32)
    return systemReason(ERROR_PATH_NOT_FOUND);
#else
    return "No such file or directory";
#endif
}

// The name is a directory.
inline std::string isADirectoryReason() {
#if defined(_WIN32)
    return systemReason(ERROR_ACCESS_DENIED);
#else
    return "Is a directory";
#endif
}

}  // namespace gridquill::testing
