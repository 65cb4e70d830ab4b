// SPDX-License-Identifier: BSD-3-Clause
// The file a collective write replaces, as the core's file layer decides
// it: made on rank 0 as a temporary file beside the name, written by every
// rank through MPI-IO, and committed or abandoned by the same layer.
#pragma once

#include <memory>
#include <string>

#include "file/output_target.h"

namespace gridquill::mpi {

// Decides fileName's file and makes its empty temporary file, with the old
// file's group and permissions. A name that the core would write in place
// cannot be written whole by many ranks at once and is refused with why
// ("'<name>' has other links: ..."); what the core's open would fail with
// fails so here ("cannot open '<name>': ..."), as do the layer's own errors.
std::unique_ptr<file::OutputTarget> makeReplacement(const std::string& fileName);

}  // namespace gridquill::mpi
