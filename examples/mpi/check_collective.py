#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Reads back, with VTK, what slabs_collective.c wrote.

    /usr/bin/python3 check_collective.py OUTPUT_DIR RANKS FILES

Checks that slabs.pvd lists FILES parts per step at the step's time, that
together they hold every rank's slab as a piece (RANKS pieces), every cell
of the block exactly once, each rank's cells with their rank, and the
temperature of that step at every point. Exits 1 with what is wrong.
"""
import math
import os
import sys
from collections import defaultdict

import numpy as np
import vtk
from vtk.util.numpy_support import vtk_to_numpy

NX, NY, NZ, STEPS, TIME_STEP = 4, 3, 10, 3, 0.1


def main(out, ranks, files):
    problems = []
    root = vtk.vtkXMLUtilities.ReadElementFromFile(os.path.join(out, "slabs.pvd"))
    collection = root.FindNestedElementWithName("Collection")
    steps = defaultdict(dict)
    for n in range(collection.GetNumberOfNestedElements()):
        entry = collection.GetNestedElement(n)
        steps[round(float(entry.GetAttribute("timestep")) / TIME_STEP)][int(entry.GetAttribute("part"))] = \
            entry.GetAttribute("file")
    if sorted(steps) != list(range(STEPS)):
        problems.append(f"steps {sorted(steps)}")
    for step, parts in sorted(steps.items()):
        if sorted(parts) != list(range(files)):
            problems.append(f"step {step}: parts {sorted(parts)}")
        cells, pieces, owners = [], 0, set()
        for part, name in sorted(parts.items()):
            reader = vtk.vtkXMLUnstructuredGridReader()
            reader.SetFileName(os.path.join(out, name))
            reader.Update()
            pieces += reader.GetNumberOfPieces()
            grid = reader.GetOutput()
            cells += list(vtk_to_numpy(grid.GetCellData().GetArray("global_cell_id")))
            owners |= set(vtk_to_numpy(grid.GetCellData().GetArray("rank")).tolist())
            xyz = vtk_to_numpy(grid.GetPoints().GetData())
            want = 300.0 + 10.0 * xyz[:, 0] + 50.0 * np.tanh(4.0 * (xyz[:, 2] - 2.5 * TIME_STEP * step))
            got = vtk_to_numpy(grid.GetPointData().GetArray("temperature"))
            if not np.allclose(got, want):
                problems.append(f"step {step} part {part}: temperature differs")
        if pieces != ranks:
            problems.append(f"step {step}: {pieces} pieces, not {ranks}")
        if sorted(cells) != list(range(NX * NY * NZ)):
            problems.append(f"step {step}: the cells are not the block's, each once")
        if owners != set(range(ranks)):
            problems.append(f"step {step}: ranks {sorted(owners)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
