// SPDX-License-Identifier: BSD-3-Clause
// Writing meshes described by views through the core's 19 calls, and the
// checks that run before it. Shared by the one-call write and the series.
#pragma once

#include <gridquill_hl.h>

#include <cstdint>

namespace gridquill::hl {

// The format of the arrays, without the flags OR-ed into it.
inline std::int32_t formatOf(const GqhlWriteOptions& options) {
    return options.format & 0xff;
}

// The options with NULL taken as the defaults; throws Error on an unknown
// format or byte order, the message starting with `call`.
GqhlWriteOptions resolveOptions(const GqhlWriteOptions* options, const char* call);

// The checks that read each value at most once (see gqhlWriteVtu). Throws
// Error("<call>: <description of the first problem>") on the first problem.
void quickCheck(const GqhlMesh* meshes, std::uint64_t nrMeshes, const GqhlWriteOptions& options,
                const char* call);

// quickCheck, then one piece per mesh through createPiece ... writeVtuFile.
// Throws Error("<call>: <message>") on any failure; every record made is
// freed in every case.
void writeMeshes(const char* fileName, const GqhlMesh* meshes, std::uint64_t nrMeshes,
                 const GqhlWriteOptions& options, const char* call);

}  // namespace gridquill::hl
