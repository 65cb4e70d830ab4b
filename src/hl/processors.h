// SPDX-License-Identifier: BSD-3-Clause
// How many processors this process may run on: its affinity mask where the
// system tells it (a rank bound to one core gets 1), else the machine's
// count. Asked once: hardware_concurrency() reads a file of /sys per call.
#pragma once

namespace gridquill::hl {

// The processors of the affinity mask, or 0 where it cannot be read (no
// sched_getaffinity on this system, or the call failed).
unsigned affinityProcessors() noexcept;

// The count from these two askers: the affinity mask, else the machine's
// count, else 1.
unsigned countProcessors(unsigned (*affinity)() noexcept, unsigned (*machine)() noexcept) noexcept;

// countProcessors of the system's askers, asked at the first call.
unsigned allowedProcessors() noexcept;

}  // namespace gridquill::hl
