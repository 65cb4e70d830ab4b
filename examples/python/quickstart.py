# SPDX-License-Identifier: BSD-3-Clause
import numpy as np
import gridquill

# Two tetrahedra sharing a face; a temperature and a velocity per point.
points = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]], dtype=float)
cells = [[0, 1, 2, 3], [1, 2, 3, 4]]                      # one row of point ids per cell
temperature = np.array([300.0, 310.0, 320.0, 330.0, 340.0])
velocity = np.array([[1.0, 0.0, 0.0]] * 5)

gridquill.write_vtu("tetra.vtu", points, cells, 10,       # 10: VTK_TETRA, for every cell
                    point_data={"T": (temperature, "scalars"), "U": (velocity, "vectors")},
                    cell_data={"id": np.array([1, 2], dtype=np.int32)})

# A time series: one file per step and the .pvd that lists them.
with gridquill.TimeSeries("tetra-series.pvd") as series:
    for step in range(3):
        series.write(0.5 * step, points, cells, 10,
                     point_data={"T": (temperature + 5.0 * step, "scalars")})
print("wrote tetra.vtu and tetra-series.pvd")
