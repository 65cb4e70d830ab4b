// SPDX-License-Identifier: BSD-3-Clause
// What this MPI library's file open takes without ending the process:
// names it would crash on are turned away before MPI_File_open sees them.
#pragma once

#include <cstddef>
#include <string>

namespace gridquill::mpi {

// The longest name MPI_File_open is given (Open MPI's MPI-IO prints each
// name it opens, with ".locktest.0" after it, into 256 bytes).
std::size_t longestOpenedName() noexcept;

// Throws gridquill::Error "cannot open '<shownName>': ..." where opening
// `path` would crash this MPI library: Open MPI's MPI-IO fails on a
// relative name in a working directory longer than PATH_MAX and then
// faults while it cleans up.
void checkOpenable(const std::string& path, const std::string& shownName);

}  // namespace gridquill::mpi
