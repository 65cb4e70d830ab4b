// SPDX-License-Identifier: BSD-3-Clause
#include "mpi/rank_pieces.h"

#include "arrays/data_types.h"
#include "common/error.h"
#include "vtk/appended_block.h"

namespace gridquill::mpi {

// Turns meshes into the records printRank prints and adds up how many appended bytes they will
// take. Each mesh with cells becomes one piece whose arrays are made by array() in the requested
// format. This object owns both pieces and arrays, while the pieces hold plain pointers to the
// arrays, so it must outlive their use.
RankPieces::RankPieces(const GqhlMesh* meshes, std::uint64_t nrMeshes, std::int32_t format)
    : format_(format) {
    if (nrMeshes != 0 && meshes == nullptr) throw Error("the mesh array pointer is null");
    for (std::uint64_t m = 0; m < nrMeshes; ++m) {
        const GqhlMesh& mesh = meshes[m];
        if (mesh.nrCells == 0) continue;
        auto piece = std::make_unique<model::Piece>();
        model::setPieceNrPoints(piece.get(), mesh.nrPoints);
        model::setPieceNrCells(piece.get(), mesh.nrCells);
        piece->points = array(mesh.points, "points", GQ_DATA_ATTRIBUTE_NONE, 3);
        piece->connectivity = array(mesh.connectivity, "connectivity", GQ_DATA_ATTRIBUTE_NONE, 1);
        piece->offsets = array(mesh.offsets, "offsets", GQ_DATA_ATTRIBUTE_NONE, 1);
        piece->types = array(mesh.types, "types", GQ_DATA_ATTRIBUTE_NONE, 1);
        for (std::uint64_t f = 0; f < mesh.nrPointFields; ++f) {
            const GqhlField& field = mesh.pointFields[f];
            piece->pointData.push_back(array(field.values, field.name, field.attribute, 1));
        }
        for (std::uint64_t f = 0; f < mesh.nrCellFields; ++f) {
            const GqhlField& field = mesh.cellFields[f];
            piece->cellData.push_back(array(field.values, field.name, field.attribute, 1));
        }
        // The pointer is taken before the move; the piece itself stays where it is on the heap
        // when the vectors grow.
        pointers_.push_back(piece.get());
        pieces_.push_back(std::move(piece));
    }
}

const arrays::DataArray* RankPieces::array(const GqhlArray& view, const char* name,
                                           std::int32_t attribute,
                                           std::int32_t defaultComponents) {
    // A component count of 0 means the default: 3 for points, 1 for the rest.
    const std::int32_t components = view.components != 0 ? view.components : defaultComponents;
    arrays::DataArray* made = nullptr;
    if (format_ == GQHL_FORMAT_TEXT) {
        arrays::createTextDataArray(view.data, view.size, name, view.type, attribute, components,
                                    &made);
    } else {
        arrays::createAppendedDataArray(view.data, view.size, name, view.type, attribute,
                                        components, &made);
    }
    // Ownership passes to arrays_, and the caller gets a borrowed pointer.
    arrays_.emplace_back(made);
    return made;
}

std::uint64_t RankPieces::appendedBytes() const {
    std::uint64_t total = 0;
    for (const auto& array : arrays_) {
        if (array->format != arrays::DataFormat::Appended) continue;
        const std::uint64_t bytes = vtk::appendedByteCount(*array);
        // Subtracting from the maximum tests the sum without wrapping it.
        if (bytes > UINT64_MAX - 8 || total > UINT64_MAX - 8 - bytes) {
            throw Error("appended data is larger than 64-bit offsets can address");
        }
        // Byte counts of 24 and 5 give 32 + 13 = 45. The sum must match what the block really
        // holds, as the next ranks' offsets build on it.
        total += 8 + bytes;
    }
    return total;
}

}  // namespace gridquill::mpi
