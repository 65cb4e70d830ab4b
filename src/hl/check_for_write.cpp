// SPDX-License-Identifier: BSD-3-Clause
// The one-call write's checks on their own, for writers of the same pieces
// by other means (the MPI companion's collective write).
#include "hl_error.h"
#include "mesh_write.h"

#include <gridquill_hl.h>

extern "C" GQHL_API bool gqhlCheckForWrite(const GqhlMesh* meshes, uint64_t nrMeshes,
                                           const GqhlWriteOptions* options) {
    using namespace gridquill::hl;
    return guardedThreadCall([&] {
        const GqhlWriteOptions resolved = resolveOptions(options, "gqhlCheckForWrite");
        quickCheck(meshes, nrMeshes, resolved, "gqhlCheckForWrite");
    });
}
