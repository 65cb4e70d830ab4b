// SPDX-License-Identifier: BSD-3-Clause
// Windows raises no signal for a pipe whose reader has gone: the write
// fails with ERROR_NO_DATA or ERROR_BROKEN_PIPE, and that is reported.
#include "file/write_signal.h"

namespace gridquill::file {

WriteSignalGuard::WriteSignalGuard(Writes) noexcept {}
WriteSignalGuard::~WriteSignalGuard() = default;
void WriteSignalGuard::noteError(int) noexcept {}

}  // namespace gridquill::file
