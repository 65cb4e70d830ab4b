// SPDX-License-Identifier: BSD-3-Clause
// OutputFile's writes over the Win32 file calls.
#include "file/output_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace gridquill::file {

namespace {

// One WriteFile call counts in 32 bits.
constexpr std::size_t kMaxWriteCall = std::size_t{1} << 30;

}  // namespace

// WriteFile takes one run: the head and then the tail. A tail that fails
// after the head went out is reported by the next call, which starts with it.
std::size_t OutputFile::write(const void* head, std::size_t headSize, const void* tail,
                              std::size_t tailSize) {
    const HANDLE handle = reinterpret_cast<HANDLE>(target_.handle());
    std::size_t done = 0;
    for (const auto& [data, size] : {std::pair{head, headSize}, std::pair{tail, tailSize}}) {
        if (size == 0) continue;
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(size, kMaxWriteCall));
        if (!::WriteFile(handle, data, wanted, &count, nullptr)) {
            if (done != 0) break;
            target_.fail("write", static_cast<int>(::GetLastError()));
        }
        done += count;
        if (count != wanted) break;
    }
    // A file or device that accepts nothing would loop forever.
    if (done == 0) target_.fail("write", ERROR_WRITE_FAULT);
    target_.addWritten(done);
    return done;
}

}  // namespace gridquill::file
