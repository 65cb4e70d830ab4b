// SPDX-License-Identifier: BSD-3-Clause
// The collective write behind writeVtuFileCollective.
#pragma once

#include <mpi.h>

#include <gridquill_hl.h>

#include <cstdint>
#include <string>

namespace gridquill::mpi {

// Collective over comm. Returns true on every rank, or false on every rank
// with message set to the reason (the same on every rank), without the
// call's name.
bool writeCollective(MPI_Comm comm, const GqhlMesh* meshes, std::uint64_t nrMeshes,
                     std::int32_t format, std::uint32_t byteOrder, const char* fileName,
                     std::string& message) noexcept;

}  // namespace gridquill::mpi
