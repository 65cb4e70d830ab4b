#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Reads back, with VTK, what the Fortran example (hex_block.f90) wrote.

    /usr/bin/python3 check_output.py OUTPUT_DIR

Needs Debian's python3-vtk9 and python3-numpy. Exits 1 with a list of what
is wrong.
"""
import os
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import vtk_to_numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from vtk_readback import expect, read_grid, report  # noqa: E402

NX, NY, NZ = 3, 2, 2              # cells along x, y, z
SPACING = (0.5, 0.25, 1.0)        # cell size along x, y, z
STEPS = [(0.0, "block-0.vtu"), (0.5, "block-1.vtu")]
VTK_HEXAHEDRON = 12

def point_array(grid, name, components):
    array = grid.GetPointData().GetArray(name)
    if not expect(array is not None, f"no point array {name}"):
        return None
    expect(array.GetNumberOfComponents() == components,
           f"{name} has {array.GetNumberOfComponents()} components, not {components}")
    return vtk_to_numpy(array).reshape(-1, components)


def check_grid(path, t):
    grid = read_grid(path)
    if grid is None:
        return
    nr_points, nr_cells = (NX + 1) * (NY + 1) * (NZ + 1), NX * NY * NZ
    if not (expect(grid.GetNumberOfPoints() == nr_points,
                   f"{path}: {grid.GetNumberOfPoints()} points, not {nr_points}")
            and expect(grid.GetNumberOfCells() == nr_cells,
                       f"{path}: {grid.GetNumberOfCells()} cells, not {nr_cells}")):
        return

    # Points x fastest, on the grid of the given spacing.
    i, j, k = np.meshgrid(np.arange(NX + 1), np.arange(NY + 1), np.arange(NZ + 1),
                          indexing="ij")
    grid_points = np.stack([i.ravel("F"), j.ravel("F"), k.ravel("F")], axis=1) * SPACING
    xyz = vtk_to_numpy(grid.GetPoints().GetData())
    expect(np.array_equal(xyz, grid_points), f"{path}: points are not the expected grid")

    types = [grid.GetCellType(c) for c in range(nr_cells)]
    expect(types == [VTK_HEXAHEDRON] * nr_cells, f"{path}: cell types {types}")
    # Every hexahedron in the right corner order has the volume of one cell.
    sizes = vtk.vtkCellSizeFilter()
    sizes.SetInputData(grid)
    sizes.Update()
    volume = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))
    expect(np.allclose(volume, np.prod(SPACING)), f"{path}: cell volumes {volume}")

    pd = grid.GetPointData()
    expect(pd.GetScalars() is not None and pd.GetScalars().GetName() == "temperature",
           f"{path}: temperature is not the point scalars")
    expect(pd.GetVectors() is not None and pd.GetVectors().GetName() == "velocity",
           f"{path}: velocity is not the point vectors")
    x, y, z = xyz.T
    temperature = point_array(grid, "temperature", 1)
    if temperature is not None:
        expected = 300 + 10 * x + 20 * y + 30 * z + 100 * t
        expect(np.allclose(temperature[:, 0], expected, rtol=0, atol=1e-9),
               f"{path}: temperature {temperature[:, 0]} instead of {expected}")
    velocity = point_array(grid, "velocity", 3)
    if velocity is not None:
        expected = np.stack([-y, x, np.full_like(x, t)], axis=1)
        expect(np.allclose(velocity, expected, rtol=0, atol=1e-9),
               f"{path}: velocity is not (-y, x, t)")

    cell_id = grid.GetCellData().GetArray("cell_id")
    if expect(cell_id is not None, f"{path}: no cell array cell_id"):
        expect(np.array_equal(vtk_to_numpy(cell_id), np.arange(nr_cells)),
               f"{path}: cell_id is {vtk_to_numpy(cell_id)}")
        scalars = grid.GetCellData().GetScalars()
        expect(scalars is not None and scalars.GetName() == "cell_id",
               f"{path}: cell_id is not the cell scalars")


def check_collection(out):
    path = os.path.join(out, "block.pvd")
    root = vtk.vtkXMLUtilities.ReadElementFromFile(path)
    if not expect(root is not None and root.GetName() == "VTKFile"
                  and root.GetAttribute("type") == "Collection", f"{path}: not a collection"):
        return
    collection = root.FindNestedElementWithName("Collection")
    datasets = [collection.GetNestedElement(n)
                for n in range(collection.GetNumberOfNestedElements())]
    listed = [(float(d.GetAttribute("timestep")), d.GetAttribute("part"), d.GetAttribute("file"))
              for d in datasets]
    expect(listed == [(t, "0", name) for t, name in STEPS], f"{path} lists {listed}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    check_collection(out)
    for t, name in STEPS:
        check_grid(os.path.join(out, name), t)
    if report():
        sys.exit(1)
    print(f"{len(STEPS)} steps of {NX * NY * NZ} hexahedra read back with VTK "
          f"{vtk.vtkVersion.GetVTKVersion()}: all as written")


if __name__ == "__main__":
    main()
