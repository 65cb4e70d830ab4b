#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""A cylinder of hexahedra with a temperature and a velocity, written as one
.vtu, and the same mesh over five time steps as a .pvd series.

    export GRIDQUILL_LIBRARY=$PWD/build/libgridquill.so.0 PYTHONPATH=$PWD/bindings/python
    /usr/bin/python3 examples/python/write_mesh.py      # writes ./python-example/
"""
import os

import numpy as np

import gridquill

# A structured block of nr x nt x nz points bent into a hollow cylinder.
nr, nt, nz = 4, 24, 6
r, theta, z = np.meshgrid(np.linspace(1.0, 2.0, nr), np.linspace(0, 2 * np.pi, nt, endpoint=False),
                          np.linspace(0.0, 3.0, nz), indexing="ij")
points = np.column_stack([(r * np.cos(theta)).ravel(), (r * np.sin(theta)).ravel(), z.ravel()])

def index(i, j, k):
    return (i * nt + j % nt) * nz + k

# One row of 8 point indices per hexahedron (VTK's order: bottom face, then top face).
cells = np.array([[index(i, j, k), index(i + 1, j, k), index(i + 1, j + 1, k), index(i, j + 1, k),
                   index(i, j, k + 1), index(i + 1, j, k + 1), index(i + 1, j + 1, k + 1),
                   index(i, j + 1, k + 1)]
                  for i in range(nr - 1) for j in range(nt) for k in range(nz - 1)])

temperature = 300.0 + 50.0 * r.ravel() + 10.0 * z.ravel()
velocity = np.column_stack([-np.sin(theta).ravel(), np.cos(theta).ravel(), np.zeros(points.shape[0])])

os.makedirs("python-example", exist_ok=True)
gridquill.write_vtu("python-example/cylinder.vtu", points, cells, 12,   # 12: hexahedron
                    point_data={"temperature": (temperature, "scalars"),
                                "velocity": (velocity, "vectors")},
                    cell_data={"cell id": np.arange(len(cells), dtype=np.int32)})

with gridquill.TimeSeries("python-example/spin.pvd") as series:
    for step in range(5):
        time = 0.25 * step
        turned = points @ np.array([[np.cos(time), np.sin(time), 0],
                                    [-np.sin(time), np.cos(time), 0], [0, 0, 1]])
        series.write(time, turned, cells, 12,
                     point_data={"temperature": (temperature + 20.0 * time, "scalars")})

print("wrote python-example/cylinder.vtu and python-example/spin.pvd with",
      len(series.entries), "steps")
