#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Reads back, with VTK, what the MPI example (slabs.c) wrote.

    /usr/bin/python3 check_output.py OUTPUT_DIR RANKS

Checks that slabs.pvd lists, for every time step, one file per rank with
part = rank and the step's time, and that the parts of each step together
are the whole block: the right total point and cell counts, every cell
exactly once, every point where its global number puts it, and the
temperature of that step. Needs Debian's python3-vtk9 and python3-numpy.
Exits 1 with a list of what is wrong.
"""
import os
import sys
from collections import defaultdict

import numpy as np
import vtk
from vtk.util.numpy_support import vtk_to_numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from vtk_readback import expect, read_grid, report  # noqa: E402

NX, NY, NZ = 4, 3, 10             # the whole block, in cells
SPACING = np.array([0.5, 0.5, 0.25])
STEPS, TIME_STEP = 3, 0.1
VTK_HEXAHEDRON = 12

def read_collection(path):
    """{step: {part: file}} from the collection, steps numbered by their time."""
    root = vtk.vtkXMLUtilities.ReadElementFromFile(path)
    if not expect(root is not None and root.GetName() == "VTKFile"
                  and root.GetAttribute("type") == "Collection", f"{path}: not a collection"):
        return {}
    collection = root.FindNestedElementWithName("Collection")
    steps = defaultdict(dict)
    for n in range(collection.GetNumberOfNestedElements()):
        dataset = collection.GetNestedElement(n)
        time, part = float(dataset.GetAttribute("timestep")), int(dataset.GetAttribute("part"))
        step = round(time / TIME_STEP)
        expect(abs(time - step * TIME_STEP) < 1e-6, f"{path}: time step {time}")
        expect(part not in steps[step], f"{path}: step {step} lists part {part} twice")
        steps[step][part] = dataset.GetAttribute("file")
    return steps


def array(data, name, path):
    values = data.GetArray(name)
    if expect(values is not None, f"{path}: no array {name}"):
        return vtk_to_numpy(values)
    return None


def check_part(path, part, t):
    """Checks one rank's file; returns its point count, cell count and global cell ids."""
    grid = read_grid(path)
    if grid is None:
        return 0, 0, np.zeros(0, dtype=np.int64)
    nr_points, nr_cells = grid.GetNumberOfPoints(), grid.GetNumberOfCells()
    expect(nr_cells > 0, f"{path}: no cells")
    types = {grid.GetCellType(c) for c in range(nr_cells)}
    expect(types <= {VTK_HEXAHEDRON}, f"{path}: cell types {types}")

    sizes = vtk.vtkCellSizeFilter()
    sizes.SetInputData(grid)
    sizes.Update()
    volume = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))
    expect(np.allclose(volume, np.prod(SPACING)), f"{path}: cell volumes {volume}")

    xyz = vtk_to_numpy(grid.GetPoints().GetData())
    point_id = array(grid.GetPointData(), "global_point_id", path)
    if point_id is not None:
        px, py = NX + 1, NY + 1
        ijk = np.stack([point_id % px, point_id // px % py, point_id // (px * py)], axis=1)
        expect(np.allclose(xyz, ijk * SPACING), f"{path}: points are not where their ids say")
    temperature = array(grid.GetPointData(), "temperature", path)
    if temperature is not None:
        x, z = xyz[:, 0], xyz[:, 2]
        expected = 300.0 + 10.0 * x + 50.0 * np.tanh(4.0 * (z - 2.5 * t))
        expect(np.allclose(temperature, expected, rtol=0, atol=1e-9),
               f"{path}: temperature is not that of time {t}")
    rank = array(grid.GetCellData(), "rank", path)
    if rank is not None:
        expect(np.all(rank == part), f"{path}: cell array rank is not {part} throughout")
    cell_id = array(grid.GetCellData(), "global_cell_id", path)
    if cell_id is None:
        cell_id = np.zeros(0, dtype=np.int64)
    return nr_points, nr_cells, cell_id


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, ranks = sys.argv[1], int(sys.argv[2])
    pvd = os.path.join(out, "slabs.pvd")
    steps = read_collection(pvd)
    expect(sorted(steps) == list(range(STEPS)), f"{pvd}: steps {sorted(steps)}")
    for step, parts in sorted(steps.items()):
        if not expect(sorted(parts) == list(range(ranks)),
                      f"{pvd}: step {step} has parts {sorted(parts)}, not 0 to {ranks - 1}"):
            continue
        files = list(parts.values())
        expect(len(set(files)) == ranks, f"{pvd}: step {step} lists a file twice")
        expect(not any(set(files) & set(other.values())
                       for s, other in steps.items() if s != step),
               f"{pvd}: step {step} shares a file with another step")
        total_points = total_cells = 0
        cell_ids = []
        for part, name in sorted(parts.items()):
            expect(not os.path.isabs(name), f"{pvd}: {name} is not relative to the collection")
            n_points, n_cells, ids = check_part(os.path.join(out, name), part, step * TIME_STEP)
            total_points += n_points
            total_cells += n_cells
            cell_ids.append(ids)
        # Neighbouring slabs share a layer of points, written by both.
        expected_points = (NX + 1) * (NY + 1) * (NZ + ranks)
        expect(total_points == expected_points,
               f"step {step}: {total_points} points in all, not {expected_points}")
        expect(total_cells == NX * NY * NZ,
               f"step {step}: {total_cells} cells in all, not {NX * NY * NZ}")
        expect(np.array_equal(np.sort(np.concatenate(cell_ids)), np.arange(NX * NY * NZ)),
               f"step {step}: the parts do not hold every cell of the block exactly once")
    if report():
        sys.exit(1)
    print(f"{len(steps)} steps of {ranks} parts read back with VTK "
          f"{vtk.vtkVersion.GetVTKVersion()}: {NX * NY * NZ} cells per step, all as written")


if __name__ == "__main__":
    main()
