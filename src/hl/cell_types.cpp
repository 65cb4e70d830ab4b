// SPDX-License-Identifier: BSD-3-Clause
// The cell-type queries over the one table, gridquill::rules::cellTypes.
#include "hl_error.h"

#include <gridquill_hl.h>
#include <gridquill_rules.hpp>

#include <cstring>
#include <iterator>

namespace {

namespace rules = gridquill::rules;

// Taken from the table itself, so the count and the bounds test follow when an entry is added or
// removed.
constexpr std::uint64_t tableSize = std::size(rules::cellTypes);

// The two names are handed on as pointers into the table, so the caller must not free them.
// meshioName is null for a type that has no such name.
void fill(const rules::CellTypeInfo& from, GqhlCellType* info) {
    info->vtkType = from.vtkType;
    info->nodes = from.nodes;
    info->name = from.name;
    info->meshioName = from.meshioName;
    info->meshioOrder = from.meshioOrder;
}

// The guard for the three lookups: found gives true, anything else false
// with the message.
template <class Find>
bool lookUp(GqhlCellType* info, const char* call, Find&& find) {
    // The check of info runs before find, so a null info is what gets reported even when the key
    // is bad too. find must throw or return a non-null entry, because its result is dereferenced
    // untested. fill comes last, so a failed lookup leaves *info as it was.
    return gridquill::hl::guardedThreadCall([&] {
        if (!info) throw gridquill::hl::Error(std::string(call) + ": info pointer is null");
        const rules::CellTypeInfo* found = find();
        fill(*found, info);
    });
}

}  // namespace

extern "C" GQHL_API uint64_t gqhlCellTypeCount(void) { return tableSize; }

extern "C" GQHL_API bool gqhlCellTypeAt(uint64_t i, GqhlCellType* info) {
    return lookUp(info, "gqhlCellTypeAt", [i]() {
        // The index is unsigned, so this one test covers the whole range: the last valid index is
        // tableSize - 1.
        if (i >= tableSize) {
            throw gridquill::hl::Error("gqhlCellTypeAt: index " + std::to_string(i) +
                                       " is past the table's " + std::to_string(tableSize) +
                                       " entries");
        }
        return &rules::cellTypes[i];
    });
}

extern "C" GQHL_API bool gqhlCellType(uint32_t vtkType, GqhlCellType* info) {
    return lookUp(info, "gqhlCellType", [vtkType]() {
        const rules::CellTypeInfo* found = rules::findCellType(vtkType);
        // An unknown number comes back as null and has to become an exception here, before lookUp
        // dereferences it.
        if (!found) {
            throw gridquill::hl::Error("gqhlCellType: " + std::to_string(vtkType) +
                                       " is no VTK 9.1 cell type");
        }
        return found;
    });
}

extern "C" GQHL_API bool gqhlCellTypeByMeshioName(const char* meshioName, GqhlCellType* info) {
    return lookUp(info, "gqhlCellTypeByMeshioName", [meshioName]() {
        // Must come first: both strcmp and the message below read the name.
        if (!meshioName) throw gridquill::hl::Error("gqhlCellTypeByMeshioName: name is null");
        for (const rules::CellTypeInfo& entry : rules::cellTypes) {
            // Entries without a meshio name are skipped, since strcmp must not get a null. The
            // match is exact, including case, and the first entry in table order wins.
            if (entry.meshioName && std::strcmp(entry.meshioName, meshioName) == 0) return &entry;
        }
        throw gridquill::hl::Error(std::string("gqhlCellTypeByMeshioName: no cell type has "
                                               "meshio's name \"") +
                                   meshioName + "\"");
    });
}
