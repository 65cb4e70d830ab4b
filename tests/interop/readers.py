# SPDX-License-Identifier: BSD-3-Clause
"""Reading gridquill's files back with real readers, and the small meshes
and array sets that the interop tests write.

Run with Debian's /usr/bin/python3, which has python3-vtk9 (or ParaView's
Python), python3-numpy and python3-meshio. GRIDQUILL_LIBRARY names the
library under test.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

import gridquill as gq
import vtk_support

# What the reading needs of VTK. A test that reads with VTK is skipped, with
# the reason, where the installed VTK lacks it (see vtk_support).
VTK_NEEDS = {"util.numpy_support": ("vtk_to_numpy",),
             "vtkCommonCore": ("vtkLogger", "vtkOutputWindow", "vtkStringOutputWindow"),
             "vtkIOXML": ("vtkXMLUnstructuredGridReader",)}


def vtk():
    v = vtk_support.require(VTK_NEEDS)
    # VTK reports through its output window and, separately, through its
    # logger on stderr; the tests collect the first and silence the second.
    v.vtkLogger.SetStderrVerbosity(v.vtkLogger.VERBOSITY_OFF)
    return v


def vtk_to_numpy(array):
    return vtk().vtk_to_numpy(array)


class Rejected(AssertionError):
    """VTK's reader did not give back the file's grid."""


class VtkResult:
    def __init__(self, grid, messages):
        self.grid = grid
        self.messages = messages

    @property
    def errors(self):
        return [line for line in self.messages.splitlines() if "ERROR" in line or "rror" in line]

    def points(self):
        return vtk_to_numpy(self.grid.GetPoints().GetData())

    def connectivity(self):
        return vtk_to_numpy(self.grid.GetCells().GetConnectivityArray())

    def offsets(self):
        """End offsets as the file holds them (VTK keeps a leading 0)."""
        return vtk_to_numpy(self.grid.GetCells().GetOffsetsArray())[1:]

    def types(self):
        return vtk_to_numpy(self.grid.GetCellTypesArray())

    def section(self, where):
        return self.grid.GetPointData() if where == "point" else self.grid.GetCellData()

    def arrays(self, where):
        """[(name, numpy values, components)] in the reader's order."""
        data = self.section(where)
        found = []
        for i in range(data.GetNumberOfArrays()):
            array = data.GetAbstractArray(i)
            found.append((array.GetName(), vtk_to_numpy(array), array.GetNumberOfComponents()))
        return found

    def active(self, where):
        """Names of the active attributes VTK chose, by role."""
        data = self.section(where)
        roles = {"Scalars": data.GetScalars(), "Vectors": data.GetVectors(),
                 "Normals": data.GetNormals(), "Tensors": data.GetTensors(),
                 "TCoords": data.GetTCoords()}
        return {role: array.GetName() for role, array in roles.items() if array is not None}


def read_vtk(path):
    """Reads a .vtu with vtkXMLUnstructuredGridReader; never raises."""
    v = vtk()
    window = v.vtkStringOutputWindow()
    v.vtkOutputWindow.SetInstance(window)
    reader = v.vtkXMLUnstructuredGridReader()
    reader.SetFileName(os.fspath(path))
    reader.Update()
    return VtkResult(reader.GetOutput(), window.GetOutput())


def load_vtk(path):
    """Reads a .vtu and raises Rejected unless VTK read it without error
    (and, where GRIDQUILL_CHECK names gridquill-check, unless it finds an
    error in the file)."""
    result = read_vtk(path)
    if result.errors or result.grid.GetNumberOfPoints() == 0:
        raise Rejected("VTK did not read %s:\n%s" % (path, result.messages))
    gridquill_check(path)
    return result


def gridquill_check(path):
    """A file that VTK reads as written has no error for gridquill-check
    either; run only where the test's environment names the program."""
    check = os.environ.get("GRIDQUILL_CHECK")
    if not check:
        return
    child = subprocess.run([check, os.fspath(path)], capture_output=True, text=True,
                           errors="replace", timeout=120)
    if child.returncode != 0:
        raise Rejected("gridquill-check finds errors in %s:\n%s%s"
                       % (path, child.stdout, child.stderr))


class Field:
    """One array to write: values with one row per tuple."""

    def __init__(self, name, values, role=gq.Attribute.NONE, appended=False, components=None,
                 data_type=None):
        self.name = name
        self.values = np.asarray(values)
        self.role = role
        self.appended = appended
        self.components = components
        self.data_type = data_type

    def record(self, keep):
        make = gq.DataArray.appended if self.appended else gq.DataArray.text
        array = make(self.values, self.name, self.role, self.components, self.data_type)
        keep.append(array)
        return array


class Mesh:
    """Points and cells of one piece, with a mix of cell kinds so that the
    offsets are uneven: hexahedron, tetrahedron, pyramid, triangle, line,
    vertex (11 points, 6 cells, 23 connectivity entries)."""

    def __init__(self, shift=0.0, seed=1):
        rng = np.random.default_rng(seed)
        corners = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
                            [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1],
                            [0.5, 0.5, 1.5], [0.5, 0.5, -0.5], [1.5, 0.5, 0.5]], float)
        # Irregular decimals, so that text rounding shows.
        self.points = corners + rng.uniform(-0.01, 0.01, corners.shape) + [shift, 0, 0]
        cells = [(12, [0, 1, 2, 3, 4, 5, 6, 7]), (10, [4, 5, 6, 8]), (14, [0, 1, 2, 3, 9]),
                 (5, [1, 2, 10]), (3, [0, 10]), (1, [10])]
        self.types = np.array([t for t, _ in cells], np.uint8)
        self.connectivity = np.array([i for _, c in cells for i in c], np.int64)
        self.offsets = np.cumsum([len(c) for _, c in cells]).astype(np.int64)

    @property
    def nr_points(self):
        return len(self.points)

    @property
    def nr_cells(self):
        return len(self.types)

    def piece(self, keep, point_data=(), cell_data=(), appended=False, conn_type=None):
        """A gq.Piece of this mesh; every record made is put in keep.
        appended: True, False or a 4-tuple for points, connectivity, offsets,
        types."""
        flags = appended if isinstance(appended, tuple) else (appended,) * 4
        structure = [Field("p", self.points, appended=flags[0]),
                     Field("c", self.connectivity, appended=flags[1], data_type=conn_type),
                     Field("o", self.offsets, appended=flags[2], data_type=conn_type),
                     Field("t", self.types, appended=flags[3])]
        piece = gq.Piece(self.nr_points, self.nr_cells, *[f.record(keep) for f in structure],
                         point_data=[f.record(keep) for f in point_data],
                         cell_data=[f.record(keep) for f in cell_data])
        keep.append(piece)
        return piece


def close_all(records):
    for record in reversed(records):
        record.close()


def float_tolerance(dtype):
    """Six decimals are kept: a rounding error of at most 5e-7, plus the
    precision of the type the reader parses the text into."""
    return 5e-7 * (1 + 1e-9), float(np.finfo(dtype).eps)


class ReaderTestCase(unittest.TestCase):
    """Scratch directory per test, and comparisons of what VTK read."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-interop-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.records = []
        self.addCleanup(close_all, self.records)

    def path(self, name):
        return os.path.join(self.dir, name)

    def assertValues(self, got, want, exact, what=""):
        """exact: bit for bit (appended arrays); otherwise within the six
        decimals text keeps (integers are always exact)."""
        got = np.asarray(got)
        want = np.asarray(want)
        self.assertEqual(got.size, want.size, what)
        got = got.reshape(want.shape)
        if exact or want.dtype.kind in "iub":
            self.assertEqual(got.dtype, want.dtype, what)
            np.testing.assert_array_equal(got.view(np.uint8), want.view(np.uint8), what)
            return
        absolute, relative = float_tolerance(want.dtype)
        error = np.abs(got.astype(np.float64) - want.astype(np.float64))
        bound = absolute + relative * np.abs(want.astype(np.float64))
        worst = int(np.argmax(error - bound))
        self.assertTrue(np.all(error <= bound),
                        "%s: %r read as %r" % (what, want.flat[worst], got.flat[worst]))

    def assertGrid(self, result, mesh, exact_points=False):
        self.assertEqual(result.grid.GetNumberOfPoints(), mesh.nr_points)
        self.assertEqual(result.grid.GetNumberOfCells(), mesh.nr_cells)
        self.assertValues(result.points(), mesh.points, exact_points, "points")
        np.testing.assert_array_equal(result.connectivity(), mesh.connectivity)
        np.testing.assert_array_equal(result.offsets(), mesh.offsets)
        np.testing.assert_array_equal(result.types(), mesh.types)

    def assertFields(self, result, where, fields):
        """Every field read back, in order, with name, components, values."""
        arrays = result.arrays(where)
        self.assertEqual([a[0] for a in arrays], [f.name for f in fields], where)
        for (name, values, components), field in zip(arrays, fields):
            want_components = field.components or (
                int(np.prod(field.values.shape[1:])) if field.values.ndim > 1 else 1)
            self.assertEqual(components, want_components, name)
            want = field.values
            if field.data_type is not None:
                want = want.astype(gq.numpy_dtype(field.data_type))
            self.assertValues(values, want, field.appended, "%s data %r" % (where, name))
