// SPDX-License-Identifier: BSD-3-Clause
// The kernel's process tree (procfs, mounted at /proc): its names stand for
// processes and the files they hold open, so a file reached through it is
// never replaced by a rename (that would cut a process off from the file it
// holds) but written where it is. Which directories belong to it is told
// from the file system, not from their names: /dev/fd, a symbolic link to
// /proc/self/fd, and a procfs mounted elsewhere count as well.
#pragma once

namespace gridquill::file {

// True when the open directory `directory` belongs to a process tree:
// by the file system's type where the system reports it (Linux statfs),
// otherwise by inProcessTreeByDevice().
bool inProcessTree(int directory) noexcept;

// The fallback: the directory lies on the device of "/proc". Also built
// where the type is known, so that a test compares the two.
bool inProcessTreeByDevice(int directory) noexcept;

}  // namespace gridquill::file
