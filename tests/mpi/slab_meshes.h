// SPDX-License-Identifier: BSD-3-Clause
// Meshes that every rank can make for any rank: rank r's k-th mesh is a row
// of hexahedra whose length, place and values follow from (r, k), so that
// one process can make all the ranks' meshes and write the same pieces
// alone.
#pragma once

#include <gridquill_hl.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace gridquill::test {

class SlabMeshes {
public:
    // Meshes of rank `rank` in a run of that many (rank % 3 meshes: ranks
    // 0, 3, 6 have none), with a point and a cell field each; scale times
    // as many cells, for arrays of large texts.
    explicit SlabMeshes(int rank, int scale = 1) {
        const int count = rank % 3;
        for (int k = 0; k < count; ++k) add(rank, k, scale);
        for (Slab& slab : slabs_) meshes_.push_back(slab.mesh);
    }
    const GqhlMesh* data() const noexcept { return meshes_.empty() ? nullptr : meshes_.data(); }
    std::uint64_t size() const noexcept { return meshes_.size(); }

private:
    struct Slab {
        std::vector<double> points;
        std::vector<std::int64_t> connectivity;
        std::vector<std::int64_t> offsets;
        std::vector<std::uint8_t> types;
        std::vector<float> temperature;
        std::vector<double> velocity;
        std::vector<std::int32_t> owner;
        GqhlField pointFields[2];
        GqhlField cellFields[1];
        GqhlMesh mesh;
    };

    void add(int rank, int k, int scale) {
        Slab& s = slabs_.emplace_back();
        const int cells = (1 + (rank * 7 + k * 5) % 9) * scale;
        const double x0 = rank * 10.0 + k * 3.0;
        for (int i = 0; i <= cells; ++i) {
            for (int corner = 0; corner < 4; ++corner) {
                s.points.push_back(x0 + i);
                s.points.push_back(corner & 1 ? 1.0 : 0.0);
                s.points.push_back(corner & 2 ? 1.0 : 0.0);
            }
        }
        for (int i = 0; i < cells; ++i) {
            const std::int64_t a = 4 * i, b = 4 * (i + 1);
            for (std::int64_t id : {a, a + 1, a + 3, a + 2, b, b + 1, b + 3, b + 2}) {
                s.connectivity.push_back(id);
            }
            s.offsets.push_back(8 * (i + 1));
            s.types.push_back(12);
            s.owner.push_back(rank * 100 + k);
        }
        const std::size_t points = s.points.size() / 3;
        for (std::size_t p = 0; p < points; ++p) {
            s.temperature.push_back(static_cast<float>(rank) + 0.25f * static_cast<float>(p));
            for (int c = 0; c < 3; ++c) s.velocity.push_back(0.5 * c - static_cast<double>(p));
        }
        s.pointFields[0] = GqhlField{"T", {s.temperature.data(), s.temperature.size(), GQ_DATA_TYPE_FLOAT32, 1},
                                     GQ_DATA_ATTRIBUTE_SCALARS, 0};
        s.pointFields[1] = GqhlField{"U", {s.velocity.data(), s.velocity.size(), GQ_DATA_TYPE_FLOAT64, 3},
                                     GQ_DATA_ATTRIBUTE_VECTORS, 0};
        s.cellFields[0] = GqhlField{"owner", {s.owner.data(), s.owner.size(), GQ_DATA_TYPE_INT32, 1},
                                    GQ_DATA_ATTRIBUTE_NONE, 0};
        GqhlMesh& m = s.mesh;
        m = GqhlMesh{};
        m.nrPoints = points;
        m.nrCells = static_cast<std::uint64_t>(cells);
        m.points = {s.points.data(), s.points.size(), GQ_DATA_TYPE_FLOAT64, 3};
        m.connectivity = {s.connectivity.data(), s.connectivity.size(), GQ_DATA_TYPE_INT64, 1};
        m.offsets = {s.offsets.data(), s.offsets.size(), GQ_DATA_TYPE_INT64, 1};
        m.types = {s.types.data(), s.types.size(), GQ_DATA_TYPE_UINT8, 1};
        m.pointFields = s.pointFields;
        m.nrPointFields = 2;
        m.cellFields = s.cellFields;
        m.nrCellFields = 1;
    }

    std::deque<Slab> slabs_;
    std::vector<GqhlMesh> meshes_;
};

}  // namespace gridquill::test
