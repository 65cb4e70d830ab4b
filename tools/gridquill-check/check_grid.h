// SPDX-License-Identifier: BSD-3-Clause
// A .vtu unstructured-grid file: its root conventions, every array decoded
// from whichever form it takes, the appended block's layout, then the mesh
// rules over the decoded arrays.
#pragma once

#include <string>

#include "file_bytes.h"
#include "progress.h"
#include "report.h"
#include "xml_document.h"

namespace gridquill::check {

void checkGrid(const std::string& path, const XmlDocument& doc, const FileBytes& bytes,
               Report& report, Progress& progress);

}  // namespace gridquill::check
