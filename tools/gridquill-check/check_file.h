// SPDX-License-Identifier: BSD-3-Clause
// Checks one .vtu or .pvd file (and the files a .pvd lists) into a report.
#pragma once

#include <set>
#include <string>

#include "report.h"

namespace gridquill::check {

struct Checked {
    std::set<std::string> files;  // canonical paths already checked
};

void checkFile(const std::string& path, Report& report, Checked& checked, int depth = 0);

}  // namespace gridquill::check
