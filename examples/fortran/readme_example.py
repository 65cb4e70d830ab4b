#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Builds and runs the two Fortran programs of docs/fortran.md (the blocks
after "Save it as `heated_cells.f90`" and "Save it as `two_cells.f90`") as
the page says, then reads back what they wrote with VTK:

    /usr/bin/python3 readme_example.py DOC FC SOURCE_DIR OUTPUT_DIR LIB_DIR... \\
        [-- EXTRA_FLAGS...]

Needs Debian's python3-vtk9 and python3-numpy. Exits 1 with what is wrong.
"""
import os
import re
import subprocess
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import vtk_to_numpy


def program(doc, name):
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"it as `" + re.escape(name) + r"`:\n\n(?:<!--.*?-->\n)?```fortran\n(.*?)```",
                      text, re.S)
    if not found:
        sys.exit(f"{doc}: no Fortran block after \"Save it as `{name}`\"")
    return found.group(1)


def read(path):
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def main():
    arguments = sys.argv[1:]
    extra = []
    if "--" in arguments:
        extra = arguments[arguments.index("--") + 1:]
        arguments = arguments[:arguments.index("--")]
    if len(arguments) < 5:
        sys.exit(__doc__)
    doc, fc, source, out = arguments[:4]
    libs = arguments[4:]
    os.makedirs(out, exist_ok=True)
    bindings = os.path.join(source, "bindings", "fortran")
    # The page's two commands: the Fortran 2008 program over both libraries,
    # the bind(c) one over the core alone.
    builds = (("heated_cells", ["-std=f2008"], ["gridquill.f90", "gridquill_hl.f90",
                                               "gridquill_f08.f90"], ["gridquill_hl", "gridquill"]),
              ("two_cells", [], ["gridquill.f90"], ["gridquill"]))
    for name, options, modules, linked in builds:
        with open(os.path.join(out, name + ".f90"), "w", encoding="utf-8") as f:
            f.write(program(doc, name + ".f90"))
        command = [fc] + options + ["-o", name] + [os.path.join(bindings, m) for m in modules]
        command += [name + ".f90"] + [f"-L{d}" for d in libs] + [f"-l{l}" for l in linked]
        command += ["-Wl,-rpath," + ":".join(libs)] + extra
        subprocess.run(command, cwd=out, check=True)
        subprocess.run([os.path.join(out, name)], cwd=out, check=True)

    problems = []
    x = np.array([i for k in range(2) for j in range(2) for i in range(3)], dtype=float)
    y = np.array([j for k in range(2) for j in range(2) for i in range(3)], dtype=float)
    z = np.array([k for k in range(2) for j in range(2) for i in range(3)], dtype=float)
    start = 300 + 10 * x + z
    # Both programs write the same two hexahedra, 0-based, with this
    # temperature per point and the ids 0 and 1 per cell.
    for name in ("heated_cells.vtu", "two_cells.vtu"):
        grid = read(os.path.join(out, name))
        if (grid.GetNumberOfPoints(), grid.GetNumberOfCells()) != (12, 2):
            problems.append(f"{name}: {grid.GetNumberOfPoints()} points, "
                            f"{grid.GetNumberOfCells()} cells")
            continue
        found = {
            "points": vtk_to_numpy(grid.GetPoints().GetData()).tolist(),
            "connectivity": vtk_to_numpy(grid.GetCells().GetConnectivityArray()).tolist(),
            "temperature": vtk_to_numpy(grid.GetPointData().GetArray("temperature")).tolist(),
            "cell_id": vtk_to_numpy(grid.GetCellData().GetArray("cell_id")).tolist()}
        want = {"points": np.column_stack([x, y, z]).tolist(),
                "connectivity": [0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10],
                "temperature": start.tolist(), "cell_id": [0, 1]}
        for what in want:
            if found[what] != want[what]:
                problems.append(f"{name}: {what} {found[what]}, not {want[what]}")
    root = vtk.vtkXMLUtilities.ReadElementFromFile(os.path.join(out, "heating.pvd"))
    collection = root.FindNestedElementWithName("Collection")
    listed = [(collection.GetNestedElement(n).GetAttribute("timestep"),
               collection.GetNestedElement(n).GetAttribute("file"))
              for n in range(collection.GetNumberOfNestedElements())]
    want = [(f"{0.5 * s:.6f}", f"heating-{s}.vtu") for s in range(3)]
    if listed != want:
        problems.append(f"heating.pvd lists {listed}, not {want}")
    for s in range(3):
        heat = vtk_to_numpy(read(os.path.join(out, f"heating-{s}.vtu")).GetPointData()
                            .GetArray("temperature"))
        if not np.array_equal(heat, start + 5 * (s + 1)):
            problems.append(f"heating-{s}.vtu: temperature {heat}")
    if problems:
        sys.exit("\n".join(problems))
    print("the two Fortran programs of the page built, ran and read back as it says")


if __name__ == "__main__":
    main()
