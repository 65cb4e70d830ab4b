// SPDX-License-Identifier: BSD-3-Clause
#include "checked_cells.h"

#include <cstddef>
#include <cstdint>

namespace gridquill::hl {
namespace {

// What identifies a mesh's cells. Fixed-size and trivially destructible:
// a thread's memory of them costs no allocation and goes with the thread.
struct CellKey {
    std::uint64_t nrPoints, nrCells;
    GqhlArray connectivity, offsets, types;
};

bool same(const GqhlArray& a, const GqhlArray& b) {
    return a.data == b.data && a.size == b.size && a.type == b.type &&
           a.components == b.components;
}

bool same(const CellKey& a, const CellKey& b) {
    return a.nrPoints == b.nrPoints && a.nrCells == b.nrCells &&
           same(a.connectivity, b.connectivity) && same(a.offsets, b.offsets) &&
           same(a.types, b.types);
}

CellKey keyOf(const GqhlMesh& mesh) {
    return CellKey{mesh.nrPoints, mesh.nrCells, mesh.connectivity, mesh.offsets, mesh.types};
}

// A series of several parts checks one mesh per part in turn: enough
// entries that each part finds its own.
constexpr std::size_t remembered = 16;

struct Memory {
    CellKey keys[remembered];
    std::size_t used = 0, next = 0;
};

thread_local Memory memory;

}  // namespace

bool cellsCheckedBefore(const GqhlMesh& mesh) {
    const CellKey key = keyOf(mesh);
    for (std::size_t i = 0; i < memory.used; ++i) {
        if (same(memory.keys[i], key)) return true;
    }
    return false;
}

void rememberCheckedCells(const GqhlMesh& mesh) {
    if (cellsCheckedBefore(mesh)) return;
    memory.keys[memory.next] = keyOf(mesh);
    memory.next = (memory.next + 1) % remembered;
    if (memory.used < remembered) ++memory.used;
}

}  // namespace gridquill::hl
