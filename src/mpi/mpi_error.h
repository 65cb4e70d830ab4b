// SPDX-License-Identifier: BSD-3-Clause
// The calling thread's last error of the MPI companion.
#pragma once

namespace gridquill::mpi {

void setLastError(const char* text) noexcept;
void clearLastError() noexcept;
const char* lastError() noexcept;

}  // namespace gridquill::mpi
