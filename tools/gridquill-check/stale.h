// SPDX-License-Identifier: BSD-3-Clause
// Temporaries that killed writes left behind. A write goes to
// "." + the start of the file's name + "." + <pid>-<n> (hexadecimal) +
// ".gridquill-tmp" in the file's directory and is renamed over the file
// when whole; a writer killed before that leaves the temporary.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace gridquill::check {

// The writer's process id in a temporary's name; nullopt for other names.
std::optional<std::int64_t> temporaryWriter(const std::string& name);

struct StaleOptions {
    // Remove those at least this many seconds old (by their modification
    // time); nullopt: only list.
    std::optional<double> removeOlderThan;
    // Remove also on a network file system, where the writer may be a
    // process of another host or PID namespace that still runs.
    bool force = false;
};

// Lists in `out` the temporaries in `directory` whose writer is no process
// of this host (and removes them as asked). Returns the exit status: 0, or
// 2 when the directory cannot be read, removing is refused or a removal
// fails (each said in `err`).
int listStale(const std::string& directory, const StaleOptions& options, std::ostream& out,
              std::ostream& err);

}  // namespace gridquill::check
