// SPDX-License-Identifier: BSD-3-Clause
// Checks one .vtu or .pvd file (and the files a .pvd lists) into a report.
#pragma once

#include <set>
#include <string>

#include "file_bytes.h"
#include "report.h"

namespace gridquill::check {

struct Checked {
    std::set<std::string> files;  // canonical paths already checked
};

// A file that cannot be read, that runs the checker out of memory or that
// changes while it is checked is reported as unreadable, with the reason.
void checkFile(const std::string& path, Report& report, Checked& checked, int depth = 0);

// The check of bytes already read; the caller asks `bytes.changed()`.
void checkBytes(const std::string& path, const FileBytes& bytes, Report& report,
                Checked& checked, int depth = 0);

}  // namespace gridquill::check
