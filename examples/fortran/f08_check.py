#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Reads back with VTK what f08_hex_series.f90 wrote and checks it equals
what the program put in, value for value, and that it wrote nothing else.

    /usr/bin/python3 f08_check.py OUTPUT_DIR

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

# The module writes its machine's byte order: the target's, when cross compiling.
BYTE_ORDER = os.environ.get("GRIDQUILL_TARGET_BYTE_ORDER", "LittleEndian")

NX, NY, NZ = 3, 2, 2
NP, NC = (NX + 1) * (NY + 1) * (NZ + 1), NX * NY * NZ
TIMES = [0.0, 0.5, 1.25]
VTK_HEXAHEDRON, VTK_TETRA = 12, 10


def block_input():
    """The program's arrays, in the numbering VTK uses."""
    i, j, k = np.meshgrid(np.arange(NX + 1), np.arange(NY + 1), np.arange(NZ + 1),
                          indexing="ij")
    i, j, k = i.ravel("F"), j.ravel("F"), k.ravel("F")
    points = np.stack([0.5 * i, 0.25 * j, 1.0 * k], axis=1)

    def point(a, b, c):
        return a + (NX + 1) * (b + (NY + 1) * c)

    cells = []
    for c in range(NZ):
        for b in range(NY):
            for a in range(NX):
                cells.append([point(a, b, c), point(a + 1, b, c), point(a + 1, b + 1, c),
                              point(a, b + 1, c), point(a, b, c + 1), point(a + 1, b, c + 1),
                              point(a + 1, b + 1, c + 1), point(a, b + 1, c + 1)])
    number = np.arange(1, NC + 1)
    return {
        "points": points,
        "connectivity": np.array(cells).ravel(),
        "offsets": 8 * number,
        "velocity": np.stack([-points[:, 1], points[:, 0], np.full(NP, 0.75)], axis=1),
        "pressure": points[:, 0] * points[:, 1],
        "cell_id": 1000 * number,
        "material": number % 3 - 1,
        "flag": np.where(number % 2 == 0, -1, 1),
    }


def temperature(points, t):
    x, y, z = points.T
    return 300 + 10 * x + 20 * y + 30 * z + 100 * t


def equal(path, what, got, expected, vtk_type=None, array=None):
    expect(np.array_equal(got, expected), f"{path}: {what} is {got}, not {expected}")
    if vtk_type is not None:
        expect(array.GetDataType() == vtk_type,
               f"{path}: {what} has VTK type {array.GetDataTypeAsString()}")


def check_block(path, t):
    grid = read_grid(path)
    if grid is None:
        return
    want = block_input()
    if not expect((grid.GetNumberOfPoints(), grid.GetNumberOfCells()) == (NP, NC),
                  f"{path}: {grid.GetNumberOfPoints()} points, {grid.GetNumberOfCells()} cells"):
        return
    equal(path, "points", vtk_to_numpy(grid.GetPoints().GetData()), want["points"],
          vtk.VTK_DOUBLE, grid.GetPoints().GetData())
    cells = grid.GetCells()
    equal(path, "connectivity", vtk_to_numpy(cells.GetConnectivityArray()),
          want["connectivity"])
    equal(path, "offsets", vtk_to_numpy(cells.GetOffsetsArray())[1:], want["offsets"])
    equal(path, "types", [grid.GetCellType(c) for c in range(NC)], [VTK_HEXAHEDRON] * NC)

    pd, cd = grid.GetPointData(), grid.GetCellData()
    expect(pd.GetScalars() is not None and pd.GetScalars().GetName() == "temperature",
           f"{path}: temperature (a padded name) is not the point scalars")
    expect(pd.GetVectors() is not None and pd.GetVectors().GetName() == "velocity",
           f"{path}: velocity is not the point vectors")
    expect(cd.GetScalars() is not None and cd.GetScalars().GetName() == "cell_id",
           f"{path}: cell_id is not the cell scalars")
    for data, name, expected, vtk_type in [
            (pd, "temperature", temperature(want["points"], t), vtk.VTK_DOUBLE),
            (pd, "velocity", want["velocity"], vtk.VTK_FLOAT),
            (pd, "pressure", want["pressure"], vtk.VTK_DOUBLE),
            (cd, "cell_id", want["cell_id"], vtk.VTK_LONG_LONG),
            (cd, "material", want["material"], vtk.VTK_SHORT),
            (cd, "flag", want["flag"], vtk.VTK_SIGNED_CHAR)]:
        array = data.GetArray(name)
        if expect(array is not None, f"{path}: no array {name}"):
            got = vtk_to_numpy(array)
            equal(path, name, got.reshape(expected.shape), expected, vtk_type, array)
            expect(array.GetNumberOfTuples() == len(expected),
                   f"{path}: {name} has {array.GetNumberOfTuples()} tuples")
    names = sorted(pd.GetArrayName(n) for n in range(pd.GetNumberOfArrays()))
    expect(names == ["pressure", "temperature", "velocity"], f"{path}: point arrays {names}")


def check_series(out):
    path = os.path.join(out, "series.pvd")
    root = vtk.vtkXMLUtilities.ReadElementFromFile(path)
    if not expect(root is not None and root.GetAttribute("type") == "Collection",
                  f"{path}: not a collection"):
        return
    collection = root.FindNestedElementWithName("Collection")
    listed = [(float(d.GetAttribute("timestep")), d.GetAttribute("part"), d.GetAttribute("file"))
              for d in (collection.GetNestedElement(n)
                        for n in range(collection.GetNumberOfNestedElements()))]
    expected = [(t, "0", f"series-{n}.vtu") for n, t in enumerate(TIMES)]
    expect(listed == expected, f"{path} lists {listed}")
    for t, _, name in expected:
        check_block(os.path.join(out, name), t)


def check_auto(out):
    """The series that names its files: the time written twice is listed once."""
    path = os.path.join(out, "auto.pvd")
    with open(path, "rb") as f:
        got = f.read()
    want = ('<VTKFile type="Collection" version="1.0" byte_order="' + BYTE_ORDER + '" '
            'header_type="UInt64">\n\t<Collection>\n'
            '\t\t<DataSet timestep="0.000000" part="0" file="auto-0000-0.vtu"/>\n'
            '\t\t<DataSet timestep="0.500000" part="0" file="auto-0001-0.vtu"/>\n'
            '\t</Collection>\n</VTKFile>\n\n').encode()
    expect(got == want, f"{path} holds {got!r}")
    for n, t in enumerate(TIMES[:2]):
        check_block(os.path.join(out, f"auto-{n:04d}-0.vtu"), t)


def check_tets(out):
    path = os.path.join(out, "tets.vtu")
    grid = read_grid(path)
    if grid is None:
        return
    corners = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], dtype=float)
    equal(path, "points", vtk_to_numpy(grid.GetPoints().GetData()),
          np.concatenate([corners, corners + 2]), vtk.VTK_FLOAT, grid.GetPoints().GetData())
    equal(path, "connectivity", vtk_to_numpy(grid.GetCells().GetConnectivityArray()),
          np.arange(8))
    equal(path, "types", [grid.GetCellType(c) for c in range(grid.GetNumberOfCells())],
          [VTK_TETRA] * 2)
    heat = np.array([1.5, 2.5, 3.5, 4.5])
    equal(path, "heat", vtk_to_numpy(grid.GetPointData().GetArray("heat")),
          np.concatenate([heat, 2 * heat]), vtk.VTK_FLOAT, grid.GetPointData().GetArray("heat"))
    equal(path, "id", vtk_to_numpy(grid.GetCellData().GetArray("id")), [1, 2],
          vtk.VTK_INT, grid.GetCellData().GetArray("id"))


def check_listing(directory, expected):
    """Exactly these files: a padded or NUL-cut name would show as another."""
    found = sorted(os.listdir(directory))
    expect(found == sorted(expected), f"{directory} holds {found}, not {sorted(expected)}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    check_listing(out, ["hex.vtu", "series.pvd", "tets.vtu", "auto.pvd", "auto-0000-0.vtu",
                        "auto-0001-0.vtu"] + [f"series-{n}.vtu" for n in range(len(TIMES))])
    check_block(os.path.join(out, "hex.vtu"), 0.0)
    check_series(out)
    check_auto(out)
    check_tets(out)
    if report():
        sys.exit(1)
    print(f"hex.vtu, {len(TIMES)} steps of series.pvd and tets.vtu read back with VTK "
          f"{vtk.vtkVersion.GetVTKVersion()}: equal to the input")


if __name__ == "__main__":
    main()
