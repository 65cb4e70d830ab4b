// SPDX-License-Identifier: BSD-3-Clause
// A mesh of the high-level library's tables (tests/hl/*.json) as the C++
// face's Mesh and Fields, over the buffers of a CaseMeshes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gridquill.hpp"
#include "hl/case_mesh.h"

namespace gridquill::testing {

// A view of the typed values of a table array, in tuples of N.
template <class T>
std::optional<gridquill::ArrayView> typedView(const GqhlArray& a) {
    // The caller chooses T from a.type, and the cast relies on that choice matching the buffer;
    // nothing is checked here.
    const auto* values = static_cast<const T*>(a.data);
    // The size counts scalars, not tuples: 36 scalars with 3 components give a view of 12 tuples.
    const std::uint64_t n = a.size;
    switch (a.components) {
        case 0:
        case 1:
            return gridquill::ArrayView(values, n);
        case 2:
            // A size that is no whole number of tuples is refused, because the division would drop
            // the remainder: 7 scalars taken in pairs would lose one.
            if (n % 2 != 0) return std::nullopt;
            return gridquill::ArrayView(reinterpret_cast<const std::array<T, 2>*>(values), n / 2);
        case 3:
            if (n % 3 != 0) return std::nullopt;
            return gridquill::ArrayView(reinterpret_cast<const std::array<T, 3>*>(values), n / 3);
        // Wider tuples, such as the 9 components of a tensor, get no view here; faceCase() asks
        // for a flat view of its fields instead.
        default:
            return std::nullopt;
    }
}

// Turns the run-time data type into the element type typedView() needs; an unknown type gives
// nullopt, just as an unsuited tuple does.
inline std::optional<gridquill::ArrayView> view(const GqhlArray& a) {
    switch (a.type) {
        case GQ_DATA_TYPE_INT8: return typedView<std::int8_t>(a);
        case GQ_DATA_TYPE_UINT8: return typedView<std::uint8_t>(a);
        case GQ_DATA_TYPE_INT16: return typedView<std::int16_t>(a);
        case GQ_DATA_TYPE_UINT16: return typedView<std::uint16_t>(a);
        case GQ_DATA_TYPE_INT32: return typedView<std::int32_t>(a);
        case GQ_DATA_TYPE_UINT32: return typedView<std::uint32_t>(a);
        case GQ_DATA_TYPE_INT64: return typedView<std::int64_t>(a);
        case GQ_DATA_TYPE_UINT64: return typedView<std::uint64_t>(a);
        case GQ_DATA_TYPE_FLOAT32: return typedView<float>(a);
        case GQ_DATA_TYPE_FLOAT64: return typedView<double>(a);
        default: return std::nullopt;
    }
}

// A table mesh as the C++ face's Mesh and Fields; `exact` when the face
// derives the same counts as the table gives; `rows` when a cell array has
// several components, which the face writes as the flat values they hold.
struct FaceCase {
    gridquill::Mesh mesh;
    std::vector<gridquill::Field> pointFields, cellFields;
    gridquill::WriteOptions options;
    bool exact = true;
    bool rows = false;
};

inline std::optional<FaceCase> faceCase(const gridquill::test::CaseMeshes& meshes) {
    if (meshes.size() != 1) return std::nullopt;
    const GqhlMesh& m = meshes.meshes()[0];
    FaceCase c;
    // The face takes cell arrays as flat values whatever their rows.
    const auto flat = [&c](GqhlArray a) {
        if (a.components > 1) c.rows = true;
        a.components = 1;
        return view(a);
    };
    const auto points = view(m.points), connectivity = flat(m.connectivity),
               offsets = flat(m.offsets), types = flat(m.types);
    if (!points || !connectivity || !offsets || !types) return std::nullopt;
    c.mesh = gridquill::Mesh{*points, *connectivity, *offsets, *types};
    const auto fields = [](const GqhlField* list, std::uint64_t count,
                           std::vector<gridquill::Field>& out) {
        for (std::uint64_t i = 0; i < count; ++i) {
            GqhlArray scalars = list[i].values;
            scalars.components = 1;  // the field gives the components
            const auto values = view(scalars);
            if (!values) return false;
            out.push_back({list[i].name, *values, static_cast<gridquill::Attribute>(list[i].attribute),
                           list[i].values.components});
        }
        return true;
    };
    if (!fields(m.pointFields, m.nrPointFields, c.pointFields) ||
        !fields(m.cellFields, m.nrCellFields, c.cellFields)) {
        return std::nullopt;
    }
    c.options.format = meshes.options().format == GQHL_FORMAT_TEXT ? gridquill::Format::Text
                                                                   : gridquill::Format::Appended;
    c.options.byteOrder = static_cast<gridquill::ByteOrder>(meshes.options().byteOrder);
    c.exact = c.mesh.nrPoints() == m.nrPoints && c.mesh.nrCells() == m.nrCells;
    return c;
}

}  // namespace gridquill::testing
