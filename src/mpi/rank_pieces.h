// SPDX-License-Identifier: BSD-3-Clause
// One rank's meshes as the core's own records, so that its part of a file
// is built by the same code, to the byte, as a file of one process.
#pragma once

#include <gridquill_hl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/data_array.h"
#include "model/piece.h"

namespace gridquill::mpi {

class RankPieces {
public:
    // One piece per mesh that has cells, in order; the arrays are named and
    // shaped as the high-level library's one-call write names them. Throws
    // gridquill::Error as the core's record calls do.
    RankPieces(const GqhlMesh* meshes, std::uint64_t nrMeshes, std::int32_t format);

    bool empty() const noexcept { return pointers_.empty(); }
    const model::Piece* const* pieces() const noexcept { return pointers_.data(); }
    std::uint64_t count() const noexcept { return pointers_.size(); }
    // What the appended block holds of this rank: for each borrowed array
    // its 8-byte count and its values. Throws when it overflows 64 bits.
    std::uint64_t appendedBytes() const;

private:
    struct ArrayDeleter {
        void operator()(arrays::DataArray* array) const noexcept { arrays::deleteDataArray(array); }
    };
    const arrays::DataArray* array(const GqhlArray& view, const char* name, std::int32_t attribute,
                                   std::int32_t defaultComponents);

    std::int32_t format_;
    std::vector<std::unique_ptr<arrays::DataArray, ArrayDeleter>> arrays_;
    std::vector<std::unique_ptr<model::Piece>> pieces_;
    std::vector<const model::Piece*> pointers_;
};

}  // namespace gridquill::mpi
