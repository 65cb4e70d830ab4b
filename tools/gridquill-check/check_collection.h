// SPDX-License-Identifier: BSD-3-Clause
// A .pvd collection: its entries, their times and parts, and each file it
// lists, found relative to the collection's directory.
#pragma once

#include <string>

#include "check_file.h"
#include "report.h"
#include "xml_document.h"

namespace gridquill::check {

void checkCollection(const std::string& path, const XmlDocument& doc, Report& report,
                     Checked& checked, int depth);

}  // namespace gridquill::check
