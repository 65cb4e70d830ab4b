// SPDX-License-Identifier: BSD-3-Clause
// The cells of meshes that passed the write's checks, remembered by each
// thread, so that a host whose cells stay the same from step to step
// (GQHL_CELLS_UNCHANGED) pays their checks once.
#pragma once

#include <gridquill_hl.h>

namespace gridquill::hl {

// Whether this thread's checks took `mesh`'s cells before: the same counts
// and the same pointers, sizes, types and components of its cell arrays.
bool cellsCheckedBefore(const GqhlMesh& mesh);

// Remembers `mesh`'s cells as checked, in place of the oldest remembered.
void rememberCheckedCells(const GqhlMesh& mesh);

}  // namespace gridquill::hl
