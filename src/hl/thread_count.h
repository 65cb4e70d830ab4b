// SPDX-License-Identifier: BSD-3-Clause
// How many threads the checks of one call may use, the calling one among
// them, by the host's word (gqhlSetThreads, GRIDQUILL_THREADS) or else by
// the processors the process may run on.
#pragma once

#include <cstdint>

namespace gridquill::hl {

// The most threads a call uses, whatever the host asks.
inline constexpr unsigned kMostThreads = 64;
// The most a call uses by default: more gained nothing measurable
// (bench/README.md) and would take cores from the host.
inline constexpr unsigned kMostDefaultThreads = 4;

// In order: the process's setting, else GRIDQUILL_THREADS (read at the
// first call), else the calling thread's default, else the processors
// allowed, at most kMostDefaultThreads. At least 1.
unsigned checkThreads() noexcept;

// The count `text` spells in decimal, at most kMostThreads; 0 for none or
// anything else.
unsigned parseThreadCount(const char* text) noexcept;

// The settings of gqhlSetThreads (0 clears one); each returns the one it
// replaced.
unsigned setProcessThreads(std::uint32_t threads) noexcept;
unsigned setThreadDefault(std::uint32_t threads) noexcept;

}  // namespace gridquill::hl
