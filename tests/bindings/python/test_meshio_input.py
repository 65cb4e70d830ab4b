# SPDX-License-Identifier: BSD-3-Clause
"""meshio's shapes as input of the Python binding: meshio.Mesh objects, cell
blocks with per-block cell data, cell types by meshio's names. Every file
is read back with VTK's reader; meshio's own .vtu writer, read by VTK as
well, shows which node order meshio means."""

import os
import subprocess
import sys
import unittest
from types import SimpleNamespace

import meshio
import numpy as np
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkCommonDataModel import vtkUnstructuredGrid
from vtkmodules.vtkFiltersVerdict import vtkCellSizeFilter

import gridquill as gq
from readers import ReaderTestCase, load_vtk

# meshio's name -> (VTK cell type, points per cell), written out here rather
# than taken from the binding's table.
TYPES = {
    "vertex": (1, 1), "line": (3, 2), "triangle": (5, 3), "polygon": (7, 5),
    "quad": (9, 4), "tetra": (10, 4), "hexahedron": (12, 8), "wedge": (13, 6),
    "pyramid": (14, 5), "line3": (21, 3), "triangle6": (22, 6), "quad8": (23, 8),
    "tetra10": (24, 10), "hexahedron20": (25, 20), "wedge15": (26, 15),
    "pyramid13": (27, 13), "quad9": (28, 9), "hexahedron27": (29, 27), "wedge18": (32, 18),
}
# Where meshio's node order differs from VTK's: meshio's linear wedge is
# gmsh's prism, whose base triangle runs the other way.
VTK_POSITIONS = {"wedge": [0, 2, 1, 3, 5, 4]}


def block_mesh(kinds, cells_per_block=2, seed=3):
    """A meshio.Mesh with one block per kind, every cell on its own points
    (numbered in shuffled order), a point field and two cell fields."""
    rng = np.random.default_rng(seed)
    total = sum(TYPES[k][1] for k in kinds) * cells_per_block
    ids = rng.permutation(total)
    points = rng.uniform(-1.0, 1.0, (total, 3))
    blocks, used = [], 0
    for kind in kinds:
        width = TYPES[kind][1]
        table = ids[used:used + width * cells_per_block].reshape(cells_per_block, width)
        used += table.size
        blocks.append((kind, table))
    sizes = [cells_per_block] * len(kinds)
    cell_data = {
        "id": [np.arange(n, dtype=np.int32) + 100 * b for b, n in enumerate(sizes)],
        "flux": [rng.normal(size=(n, 3)) for n in sizes],
    }
    point_data = {"T": rng.normal(size=total)}
    try:
        return meshio.Mesh(points, blocks, point_data=point_data, cell_data=cell_data)
    except KeyError:
        # meshio 5.0 lists wedge15 and pyramid13 but cannot make blocks of
        # them: the same mesh in meshio's shape.
        cells = [SimpleNamespace(type=kind, data=table) for kind, table in blocks]
        return SimpleNamespace(points=points, cells=cells, point_data=point_data,
                               cell_data=cell_data)


def vtk_connectivity(kind, table):
    """The connectivity VTK must hold for a block of meshio's cells."""
    return np.asarray(table)[:, VTK_POSITIONS.get(kind, slice(None))].ravel()


class MeshioMeshes(ReaderTestCase):

    def assertMeshRead(self, result, mesh, exact):
        self.assertValues(result.points(), mesh.points, exact, "points")
        want_types = np.concatenate([[TYPES[b.type][0]] * len(b.data) for b in mesh.cells])
        np.testing.assert_array_equal(result.types(), want_types)
        np.testing.assert_array_equal(
            result.connectivity(),
            np.concatenate([vtk_connectivity(b.type, b.data) for b in mesh.cells]))
        widths = np.concatenate([[b.data.shape[1]] * len(b.data) for b in mesh.cells])
        np.testing.assert_array_equal(result.offsets(), np.cumsum(widths))
        ((name, values, _),) = result.arrays("point")
        self.assertEqual(name, "T")
        self.assertValues(values, mesh.point_data["T"], exact, "T")
        self.assertEqual([a[0] for a in result.arrays("cell")], ["id", "flux"])
        (_, ids, _), (_, flux, components) = result.arrays("cell")
        np.testing.assert_array_equal(ids, np.concatenate(mesh.cell_data["id"]))
        self.assertEqual(components, 3)
        self.assertValues(flux, np.concatenate(mesh.cell_data["flux"]), exact, "flux")

    def assertSameAsMeshio(self, result, mesh):
        """meshio's own writer, read by VTK, gives the same cells."""
        if not isinstance(mesh, meshio.Mesh):
            return
        path = self.path("by-meshio.vtu")
        meshio.write(path, mesh)
        theirs = load_vtk(path)
        np.testing.assert_array_equal(result.types(), theirs.types())
        np.testing.assert_array_equal(result.connectivity(), theirs.connectivity())
        np.testing.assert_array_equal(result.offsets(), theirs.offsets())

    def test_every_common_cell_type(self):
        for kind in TYPES:
            mesh = block_mesh([kind])
            for appended in (True, False):
                with self.subTest(kind, appended=appended):
                    path = self.path("%s.vtu" % kind)
                    gq.write_vtu(path, mesh, appended=appended)
                    result = load_vtk(path)
                    self.assertMeshRead(result, mesh, appended)
                    self.assertSameAsMeshio(result, mesh)

    def test_mixed_blocks_are_one_piece(self):
        mesh = block_mesh(["tetra", "hexahedron", "wedge", "triangle6", "line", "vertex",
                           "tetra", "hexahedron27"], cells_per_block=3)
        path = self.path("mixed.vtu")
        gq.write_vtu(path, mesh)
        with open(path, "rb") as f:
            self.assertEqual(f.read().count(b"<Piece "), 1)
        result = load_vtk(path)
        self.assertEqual(result.grid.GetNumberOfCells(), 24)
        self.assertMeshRead(result, mesh, True)
        self.assertSameAsMeshio(result, mesh)

    def test_blocks_without_a_mesh_and_types_by_name_or_number(self):
        mesh = block_mesh(["tetra", "wedge", "quad"])
        reference = self.path("mesh.vtu")
        gq.write_vtu(reference, mesh)
        with open(reference, "rb") as f:
            want = f.read()
        blocks = [("tetra", mesh.cells[0].data), (13, mesh.cells[1].data.tolist()),
                  (np.uint8(9), mesh.cells[2].data)]
        forms = {
            "pairs of name or number and table": dict(cells=blocks),
            "CellBlock objects": dict(cells=mesh.cells),
            "from_meshio's arguments": gq.from_meshio(mesh),
        }
        for form, arguments in forms.items():
            with self.subTest(form):
                arguments = dict(arguments)
                arguments.setdefault("points", mesh.points)
                arguments.setdefault("point_data", mesh.point_data)
                arguments.setdefault("cell_data", mesh.cell_data)
                path = self.path("form.vtu")
                gq.write_vtu(path, **arguments)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), want)

    def test_table_types_by_name_match_numbers(self):
        points = block_mesh(["tetra"]).points
        table = [[0, 1, 2, 3], [4, 5, 6, 7]]
        written = set()
        for cell_types in (10, "tetra", ["tetra", 10], np.array(["tetra", "tetra"])):
            path = self.path("t.vtu")
            gq.write_vtu(path, points, table, cell_types)
            with open(path, "rb") as f:
                written.add(f.read())
        self.assertEqual(len(written), 1)
        # A table of lines is not taken for blocks of pairs.
        gq.write_vtu(self.path("l.vtu"), points, [[0, 1], [1, 2]], "line")
        np.testing.assert_array_equal(load_vtk(self.path("l.vtu")).offsets(), [2, 4])
        # A table is in VTK's order whatever the type is called: no reordering.
        gq.write_vtu(self.path("w.vtu"), points, [[0, 1, 2, 3, 4, 5]], "wedge")
        np.testing.assert_array_equal(load_vtk(self.path("w.vtu")).connectivity(), range(6))

    def test_meshio_orientation_gives_positive_volumes_in_vtk(self):
        # Unit reference cells with their nodes in meshio's (gmsh's) order:
        # VTK, having read the file, must find each cell the right way out.
        cells = {
            "tetra": ([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], 1 / 6),
            "pyramid": ([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0.5, 0.5, 1]], 1 / 3),
            "wedge": ([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [0, 1, 1]], 0.5),
            "hexahedron": ([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
                            [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]], 1.0),
        }
        for kind, (points, volume) in cells.items():
            with self.subTest(kind):
                path = self.path("%s.vtu" % kind)
                gq.write_vtu(path, meshio.Mesh(np.array(points, float),
                                               [(kind, [list(range(len(points)))])]))
                grid = vtkUnstructuredGrid()
                grid.ShallowCopy(load_vtk(path).grid)
                sizes = vtkCellSizeFilter()
                sizes.SetInputData(grid)
                sizes.Update()
                got = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))
                np.testing.assert_allclose(got, [volume])

    @unittest.skipUnless(hasattr(gq._native.hl_library(), "gqhlSeriesCreate"),
                         "the high-level library has no time series")
    def test_time_series_of_meshes(self):
        mesh = block_mesh(["tetra", "wedge"])
        pvd = self.path("series.pvd")
        with gq.TimeSeries(pvd) as series:
            for step in range(2):
                path = series.write(0.5 * step, mesh)
                self.assertMeshRead(load_vtk(path), mesh, True)
            series.write(1.0, **gq.from_meshio(mesh))
        self.assertEqual(len(series.entries), 3)

    def test_refused_blocks_name_what_is_wrong(self):
        mesh = block_mesh(["tetra", "triangle"])
        points, (tetra, triangle) = mesh.points, [b.data for b in mesh.cells]
        cases = {
            "polyhedron by name": (dict(cells=[("polyhedron", tetra)]), "polyhedra"),
            "polyhedron with its size": (dict(cells=[("polyhedron8", tetra)]), "polyhedra"),
            # The library refuses polyhedra, whose faces no array of the core holds.
            "polyhedron by number": (dict(cells=tetra, cell_types=42), "a polyhedron (type 42)"),
            "polyhedron among types": (dict(cells=tetra, cell_types=[10, 42]),
                                       'array "types", index 1: a polyhedron'),
            "unknown name": (dict(cells=[("tetra4", tetra)]), "'tetra4'"),
            "unknown name for a table": (dict(cells=tetra, cell_types="tet"), "'tet'"),
            "width for another type": (dict(cells=[("tetra", tetra), ("quad", triangle)]),
                                       'array "types", index 2: a quad (type 9) has 4 nodes, '
                                       'the offsets give it 3'),
            "ragged block": (dict(cells=[("polygon", [[0, 1, 2], [0, 1, 2, 3]])]),
                             "cell block 0 ('polygon')"),
            "float block": (dict(cells=[("tetra", tetra * 1.0)]), "cell block 0"),
            "types beside blocks": (dict(cells=mesh.cells, cell_types=10), "cell_types"),
            "cell data of other blocks": (dict(cells=mesh.cells,
                                               cell_data={"id": [[1, 2], [1, 2, 3]]}), "'id'"),
        }
        for case, (arguments, text) in cases.items():
            with self.subTest(case):
                with self.assertRaises((ValueError, TypeError)) as caught:
                    gq.write_vtu(self.path("bad.vtu"), points, **arguments)
                self.assertIn(text, str(caught.exception))
                self.assertFalse(os.path.exists(self.path("bad.vtu")))
        for case, call, text in [
                ("mesh and cells", lambda: gq.write_vtu(self.path("bad.vtu"), mesh, tetra),
                 "from the mesh"),
                ("mesh data not per block",
                 lambda: gq.from_meshio(meshio.Mesh(points, mesh.cells,
                                                    cell_data={"k": [np.ones(3)]})),
                 "'k'"),
                ("not a mesh", lambda: gq.from_meshio(points), "ndarray")]:
            with self.subTest(case):
                with self.assertRaises((ValueError, TypeError)) as caught:
                    call()
                self.assertIn(text, str(caught.exception))

    def test_meshio_is_not_imported(self):
        # Without meshio installed the binding must work as before: it never
        # imports it, also not when given a mesh-shaped object.
        code = ("import sys, numpy as np, gridquill as gq\n"
                "class Mesh: pass\n"
                "m = Mesh(); m.points = np.eye(3); m.cells = [('triangle', [[0, 1, 2]])]\n"
                "gq.write_vtu(sys.argv[1], m)\n"
                "assert 'meshio' not in sys.modules, 'meshio was imported'\n")
        path = self.path("duck.vtu")
        child = subprocess.run([sys.executable, "-c", code, path], capture_output=True,
                               text=True, timeout=120)
        self.assertEqual(child.returncode, 0, child.stderr)
        np.testing.assert_array_equal(load_vtk(path).types(), [5])


if __name__ == "__main__":
    unittest.main()
