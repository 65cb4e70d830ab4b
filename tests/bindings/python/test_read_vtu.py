# SPDX-License-Identifier: BSD-3-Clause
"""gridquill.read_vtu and read_pvd: every cell type and data type written by
write_vtu read back (exact from appended arrays, to six decimals from text,
both byte orders, several pieces), other writers' files compared with what
VTK's reader makes of them, forms that are refused, and damaged files
(cut at every byte, bytes changed, counts that lie) that must give
ValueError and nothing worse. Run with /usr/bin/python3."""

import gc
import mmap
import os
import random
import re
import shutil
import tempfile
import tracemalloc
import unittest
import weakref

import numpy as np

import gridquill as gq
import vtk_support
from readers import ReaderTestCase

ORDERS = (gq.ByteOrder.LITTLE_ENDIAN, gq.ByteOrder.BIG_ENDIAN)
DTYPES = [np.dtype(t) for t in ("i1", "u1", "i2", "u2", "i4", "u4", "i8", "u8", "f4", "f8")]

VTK_NEEDS = {"util.numpy_support": ("numpy_to_vtk", "vtk_to_numpy"),
             "vtkCommonCore": ("vtkLogger", "vtkPoints", "vtkIdTypeArray"),
             "vtkCommonDataModel": ("vtkUnstructuredGrid", "vtkCellArray", "vtkPolyData"),
             "vtkIOXML": ("vtkXMLUnstructuredGridWriter", "vtkXMLUnstructuredGridReader",
                          "vtkXMLPolyDataWriter")}


def native(values):
    """values in the machine's order (appended arrays are views in the
    file's)."""
    values = np.asarray(values)
    return values.astype(values.dtype.newbyteorder("="), copy=False)


def extremes(dtype, count):
    """count values of dtype that text and bytes must both keep: the
    type's ends, zero, and values between (six decimals for floats)."""
    if dtype.kind in "iu":
        info = np.iinfo(dtype)
        base = [info.min, info.max, 0, 1, info.max - 1, info.min + 1]
    else:
        base = [0.0, -1.5, 1e10, 0.125, -3.25e5, 7.0]
    return np.resize(np.array(base, dtype), count)


def one_cell_per_type():
    """(vtk type, node count) for every type of the library's table that can
    be written (a polyhedron needs its faces), variable ones with 6 nodes."""
    return [(t.vtk_type, 6 if t.nodes is None else t.nodes) for t in gq.cell_types()
            if t.vtk_type != 42]


def all_cell_types_mesh():
    """One cell of every type, each on points of its own."""
    cells, connectivity, offsets, end = [], [], [], 0
    for kind, nodes in one_cell_per_type():
        cells.append(kind)
        connectivity += list(range(end, end + nodes))
        end += nodes
        offsets.append(end)
    rng = np.random.default_rng(3)
    points = rng.random((end, 3))
    return points, np.array(connectivity, np.int64), np.array(offsets, np.int64), \
        np.array(cells, np.uint8)


class RoundTrip(ReaderTestCase):
    def test_every_cell_type_and_data_type_in_every_form(self):
        points, connectivity, offsets, types = all_cell_types_mesh()
        n, m = points.shape[0], types.shape[0]
        point_data = {"p_" + d.name: extremes(d, n) for d in DTYPES}
        # One array of a role: the write refuses two (VTK would make none active).
        cell_data = {"c_" + d.name: extremes(d, 3 * m).reshape(m, 3) for d in DTYPES}
        vectors = "c_" + DTYPES[0].name
        cell_data[vectors] = (cell_data[vectors], "vectors")
        for appended in (True, False):
            for order in ORDERS:
                with self.subTest(appended=appended, order=order.name):
                    path = self.path("all.vtu")
                    gq.write_vtu(path, points, {"connectivity": connectivity, "offsets": offsets},
                                 types, point_data, cell_data, appended=appended,
                                 byte_order=order)
                    mesh = gq.read_vtu(path)
                    self.assertEqual(len(mesh.pieces), 1)
                    self.assertValues(native(mesh.points), points, appended, "points")
                    np.testing.assert_array_equal(mesh.connectivity, connectivity)
                    np.testing.assert_array_equal(mesh.offsets, offsets)
                    np.testing.assert_array_equal(mesh.types, types)
                    self.assertEqual(list(mesh.point_data), list(point_data))
                    for name, values in point_data.items():
                        self.assertValues(np.ascontiguousarray(mesh.point_data[name],
                                                               values.dtype),
                                          values, appended, name)
                        self.assertEqual(mesh.point_data[name].dtype.newbyteorder("="),
                                         values.dtype, name)
                        self.assertEqual(mesh.point_roles[name], gq.Attribute.NONE)
                    for name, values in cell_data.items():
                        values = values[0] if isinstance(values, tuple) else values
                        got = mesh.cell_data[name]
                        self.assertEqual(got.shape, (m, 3), name)
                        self.assertValues(np.ascontiguousarray(got, values.dtype), values,
                                          appended, name)
                        self.assertEqual(mesh.cell_roles[name], gq.Attribute.VECTORS
                                         if name == vectors else gq.Attribute.NONE)
                    if appended:
                        # Views of the file in its own byte order, read-only.
                        want = ">" if order == gq.ByteOrder.BIG_ENDIAN else "<"
                        self.assertEqual(mesh.points.dtype.str[0], want)
                        self.assertFalse(mesh.points.flags.writeable)
                    del mesh

    def test_appended_bits_are_kept_and_text_keeps_six_decimals(self):
        points = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], np.float64)
        special = np.array([np.nan, -np.inf, np.inf, -0.0])
        path = self.path("t.vtu")
        gq.write_vtu(path, points, [[0, 1, 2, 3]], "tetra", {"s": special})
        got = gq.read_vtu(path).point_data["s"]
        self.assertEqual(got.tobytes(), special.tobytes())
        third = np.array([1 / 3, 2.0000005, 1e-7, -1e-7])
        gq.write_vtu(path, points, [[0, 1, 2, 3]], "tetra", {"s": third}, appended=False)
        np.testing.assert_array_equal(gq.read_vtu(path).point_data["s"],
                                      [0.333333, 2.000001, 0.0, -0.0])

    def test_several_pieces_apart_and_joined(self):
        rng = np.random.default_rng(5)
        pieces = []
        for k, (kind, nodes) in enumerate([("tetra", 4), ("hexahedron", 8), ("triangle", 3)]):
            count = 2 + k
            pieces.append({"points": rng.random((count * nodes, 3)),
                           "cells": np.arange(count * nodes).reshape(count, nodes),
                           "cell_types": kind,
                           "point_data": {"T": (rng.random(count * nodes), "scalars")},
                           "cell_data": {"id": np.arange(count, dtype=np.int32) + 10 * k}})
        for appended in (True, False):
            with self.subTest(appended=appended):
                path = self.path("pieces.vtu")
                gq.write_pieces(path, pieces, appended=appended)
                mesh = gq.read_vtu(path)
                self.assertEqual(len(mesh.pieces), 3)
                for got, want in zip(mesh.pieces, pieces):
                    self.assertValues(got.points, want["points"], appended)
                    np.testing.assert_array_equal(got.connectivity, want["cells"].reshape(-1))
                    np.testing.assert_array_equal(got.cell_data["id"], want["cell_data"]["id"])
                # Joined: point ids and offsets moved past the pieces before.
                self.assertEqual(mesh.number_of_points, sum(len(p["points"]) for p in pieces))
                self.assertValues(mesh.points, np.concatenate([p["points"] for p in pieces]),
                                  appended)
                np.testing.assert_array_equal(mesh.connectivity,
                                              np.arange(mesh.number_of_points))
                np.testing.assert_array_equal(
                    mesh.offsets, np.concatenate([np.arange(4, 9, 4), 8 + np.arange(8, 25, 8),
                                                  32 + np.arange(3, 13, 3)]))
                np.testing.assert_array_equal(mesh.types, [10] * 2 + [12] * 3 + [5] * 4)
                np.testing.assert_array_equal(mesh.cell_data["id"], [0, 1, 10, 11, 12, 20, 21,
                                                                     22, 23])
                self.assertEqual(mesh.point_roles, {"T": gq.Attribute.SCALARS})
                self.assertEqual([name for name, _ in mesh.cell_blocks()],
                                 ["tetra", "hexahedron", "triangle"])

    def test_pieces_that_differ_are_read_and_refuse_to_be_joined(self):
        a = {"points": np.eye(3), "cells": [[0, 1, 2]], "cell_types": "triangle",
             "point_data": {"T": np.ones(3)}}
        b = dict(a, point_data={"U": np.ones(3)})
        path = self.path("differ.vtu")
        gq.write_pieces(path, [a, b])
        mesh = gq.read_vtu(path)
        self.assertEqual([list(p.point_data) for p in mesh.pieces], [["T"], ["U"]])
        with self.assertRaisesRegex(ValueError, "piece 1 has the point fields.*mesh.pieces"):
            mesh.points

    def test_roles_as_the_file_lists_them(self):
        points = np.eye(4, 3)
        path = self.path("roles.vtu")
        # Two arrays of one role, as other writers (and the core's records)
        # list them: the one-call write refuses that.
        A = gq.Attribute
        arrays = [gq.DataArray.text(values, name, role, components, gq.DataType.FLOAT64)
                  for values, name, role, components in (
                      (np.ones(4), "T", A.SCALARS, 1), (np.ones(4), "p", A.SCALARS, 1),
                      (points, "U", A.VECTORS, 3), (points, "n", A.NORMALS, 3),
                      (np.ones(4), "plain", A.NONE, 1))]
        structure = [gq.DataArray.text(points, "points", A.NONE, 3, gq.DataType.FLOAT64),
                     gq.DataArray.text(np.arange(4), "connectivity", A.NONE, 1, gq.DataType.INT64),
                     gq.DataArray.text(np.array([4]), "offsets", A.NONE, 1, gq.DataType.INT64),
                     gq.DataArray.text(np.array([10]), "types", A.NONE, 1, gq.DataType.UINT8)]
        piece = gq.Piece(4, 1, *structure, point_data=arrays)
        gq.write_vtu_file(path, [piece])
        for record in [piece] + arrays + structure:
            record.close()
        with open(path, "rb") as f:
            self.assertIn(b'<PointData Normals="n" Scalars="T,p" Vectors="U">', f.read())
        self.assertEqual(gq.read_vtu(path).point_roles,
                         {"T": gq.Attribute.SCALARS, "p": gq.Attribute.SCALARS,
                          "U": gq.Attribute.VECTORS, "n": gq.Attribute.NORMALS,
                          "plain": gq.Attribute.NONE})

    def test_meshio_blocks_and_node_orders_come_back(self):
        import meshio
        rng = np.random.default_rng(7)
        original = meshio.Mesh(rng.random((20, 3)),
                               [("tetra", [[0, 1, 2, 3], [4, 5, 6, 7]]),
                                ("wedge", [[0, 1, 2, 3, 4, 5]]),
                                ("polygon", [[8, 9, 10, 11, 12]]),
                                ("hexahedron20", [list(range(20))])],
                               point_data={"T": rng.random(20)},
                               cell_data={"id": [np.array([1, 2]), np.array([3]), np.array([4]),
                                                 np.array([5])]})
        for appended in (True, False):
            with self.subTest(appended=appended):
                path = self.path("meshio.vtu")
                gq.write_vtu(path, original, appended=appended)
                back = gq.read_vtu(path).to_meshio()
                self.assertIsInstance(back, meshio.Mesh)
                self.assertEqual([b.type for b in back.cells], [b.type for b in original.cells])
                for got, want in zip(back.cells, original.cells):
                    np.testing.assert_array_equal(got.data, want.data)
                for got, want in zip(back.cell_data["id"], original.cell_data["id"]):
                    np.testing.assert_array_equal(got, want)
                self.assertValues(back.point_data["T"], original.point_data["T"], appended)

    def test_memory_map_or_one_read(self):
        path = self.path("view.vtu")
        gq.write_vtu(path, np.eye(4, 3), [[0, 1, 2, 3]], "tetra", {"T": np.arange(4.0)})
        mapped = gq.read_vtu(path).point_data["T"]
        read = gq.read_vtu(path, memory_map=False).point_data["T"]
        np.testing.assert_array_equal(mapped, read)

        def base(array):
            while isinstance(array, np.ndarray) and array.base is not None:
                array = array.base
            return array.obj if isinstance(array, memoryview) else array
        self.assertIsInstance(base(mapped), mmap.mmap)
        self.assertIsInstance(base(read), bytes)
        # gridquill replaces a file it writes: what was read stays.
        gq.write_vtu(path, np.eye(4, 3), [[0, 1, 2, 3]], "tetra", {"T": np.zeros(4)})
        np.testing.assert_array_equal(mapped, np.arange(4.0))
        # The mapping goes with the last array of it, without the collector
        # (on Windows the file is locked while it lasts).
        gc.disable()
        self.addCleanup(gc.enable)
        mesh = gq.read_vtu(path)
        mapping = weakref.ref(base(mesh.points))
        points = mesh.points
        del mesh
        self.assertIsNotNone(mapping())
        del points
        self.assertIsNone(mapping())


class OtherWriters(ReaderTestCase):
    """Files of VTK's own writer, read as VTK's reader reads them."""

    @classmethod
    def setUpClass(cls):
        cls.v = vtk_support.require(VTK_NEEDS)
        cls.v.vtkLogger.SetStderrVerbosity(cls.v.vtkLogger.VERBOSITY_OFF)

    def grid(self):
        v = self.v
        rng = np.random.default_rng(11)
        grid = v.vtkUnstructuredGrid()
        points = v.vtkPoints()
        points.SetData(v.numpy_to_vtk(rng.random((30, 3)), deep=True))
        grid.SetPoints(points)
        cells = [(10, [0, 1, 2, 3]), (12, list(range(4, 12))), (7, [12, 13, 14, 15, 16]),
                 (5, [17, 18, 19]), (25, list(range(10, 30))), (3, [0, 29])]
        for kind, ids in cells:
            grid.InsertNextCell(kind, len(ids), ids)
        for name, values, role in (
                ("T", rng.random(30), "Scalars"), ("U", rng.random((30, 3)).astype("f4"), None),
                ("i8", rng.integers(-2**62, 2**62, 30), None),
                ("u1", rng.integers(0, 255, 30).astype("u1"), None)):
            array = v.numpy_to_vtk(values, deep=True)
            array.SetName(name)
            grid.GetPointData().AddArray(array)
            if role:
                grid.GetPointData().SetActiveScalars(name)
        ids = v.numpy_to_vtk(np.arange(len(cells), dtype=np.int32) * 7, deep=True)
        ids.SetName("id")
        grid.GetCellData().AddArray(ids)
        return grid

    def write(self, grid, name, mode, header="UInt64", order="Little", pieces=1):
        v = self.v
        writer = v.vtkXMLUnstructuredGridWriter()
        writer.SetInputData(grid)
        path = self.path(name)
        writer.SetFileName(path)
        writer.SetNumberOfPieces(pieces)
        getattr(writer, "SetHeaderTypeTo" + header)()
        getattr(writer, "SetByteOrderTo%sEndian" % order)()
        if mode == "ascii":
            writer.SetDataModeToAscii()
        else:
            writer.SetDataModeToAppended()
            writer.EncodeAppendedDataOff()
            writer.SetCompressorTypeToNone()
        self.assertEqual(writer.Write(), 1)
        return path

    def vtk_read(self, path):
        reader = self.v.vtkXMLUnstructuredGridReader()
        reader.SetFileName(path)
        reader.Update()
        return reader.GetOutput()

    def test_raw_appended_and_ascii_with_either_header(self):
        grid = self.grid()
        n = self.v.vtk_to_numpy
        for mode in ("appended", "ascii"):
            for header in ("UInt32", "UInt64"):
                for order in ("Little", "Big"):
                    for pieces in (1, 2):
                        with self.subTest(mode=mode, header=header, order=order, pieces=pieces):
                            path = self.write(grid, "vtk.vtu", mode, header, order, pieces)
                            with open(path, "rb") as f:
                                head = f.read(300)
                            self.assertIn(b'header_type="%s"' % header.encode(), head)
                            want = self.vtk_read(path)
                            mesh = gq.read_vtu(path)
                            self.assertEqual(len(mesh.pieces), pieces)
                            exact = mode == "appended"
                            self.assertValues(native(mesh.points), n(want.GetPoints().GetData()),
                                              exact)
                            cells = want.GetCells()
                            np.testing.assert_array_equal(
                                mesh.connectivity, n(cells.GetConnectivityArray()))
                            np.testing.assert_array_equal(mesh.offsets,
                                                          n(cells.GetOffsetsArray())[1:])
                            np.testing.assert_array_equal(mesh.types,
                                                          n(want.GetCellTypesArray()))
                            for data, fields in ((want.GetPointData(), mesh.point_data),
                                                 (want.GetCellData(), mesh.cell_data)):
                                names = [data.GetArrayName(i)
                                         for i in range(data.GetNumberOfArrays())]
                                self.assertEqual(sorted(fields), sorted(names))
                                for name in names:
                                    vtk_values = n(data.GetArray(name))
                                    got = np.ascontiguousarray(fields[name], vtk_values.dtype)
                                    self.assertValues(got, vtk_values, True, name)
                            self.assertEqual(mesh.point_roles["T"], gq.Attribute.SCALARS)

    def test_what_is_not_read_is_named(self):
        v = self.v
        grid = self.grid()
        cases = []
        writer = v.vtkXMLUnstructuredGridWriter()
        writer.SetInputData(grid)
        for name, setup, message in (
                ("zlib.vtu", lambda w: (w.SetDataModeToAppended(), w.EncodeAppendedDataOff()),
                 "is compressed \\(compressor='vtkZLibDataCompressor'\\)"),
                ("base64.vtu", lambda w: (w.SetDataModeToAppended(), w.EncodeAppendedDataOn(),
                                          w.SetCompressorTypeToNone()),
                 "appended data of encoding 'base64'"),
                ("binary.vtu", lambda w: (w.SetDataModeToBinary(), w.SetCompressorTypeToNone()),
                 "is inline binary \\(base64\\)")):
            writer.SetFileName(self.path(name))
            setup(writer)
            writer.Write()
            cases.append((self.path(name), message))
        poly = v.vtkXMLPolyDataWriter()
        poly.SetInputData(v.vtkPolyData())
        poly.SetFileName(self.path("poly.vtp"))
        poly.Write()
        cases.append((self.path("poly.vtp"),
                      "a VTK file of type 'PolyData'; read_vtu reads UnstructuredGrid"))
        for path, message in cases:
            with self.subTest(os.path.basename(path)):
                with self.assertRaisesRegex(ValueError, "^" + path + ": .*" + message):
                    gq.read_vtu(path)


SMALL_POINTS = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]], np.float64)


def small_file(path, appended):
    gq.write_vtu(path, SMALL_POINTS, [[0, 1, 2, 3], [1, 2, 3, 4]], "tetra",
                 {"T": (np.arange(5.0), "scalars")}, {"id": np.array([3, 4], np.int32)},
                 appended=appended)
    with open(path, "rb") as f:
        return f.read()


class DamagedFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-read-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.path = os.path.join(self.dir, "bad.vtu")

    def read(self, data, memory_map=True):
        with open(self.path, "wb") as f:
            f.write(data)
        return gq.read_vtu(self.path, memory_map=memory_map)

    def test_files_that_lie_are_refused_with_what_is_wrong(self):
        appended = small_file(self.path, True)
        text = small_file(self.path, False)
        huge = b"18446744073709551615"
        cases = [
            (b"", "the file is empty"),
            (appended[:len(appended) // 2], "declares|past the end|cut"),
            (text[:-20], "not well-formed XML, or cut short"),
            (appended.replace(b'NumberOfPoints="5"', b'NumberOfPoints="' + huge + b'"'),
             "Points array.*holds 15 values, where piece 0's NumberOfPoints=18446744073709551615"),
            (text.replace(b'NumberOfCells="2"', b'NumberOfCells="999999999999"'),
             "holds 2 values, where piece 0's NumberOfCells=999999999999"),
            (appended.replace(b'offset="0"', b'offset="' + huge + b'"'), "past the end"),
            (appended.replace(b'offset="0"', b'offset="-8"'), "past the end"),
            (appended.replace(b"\x78\x00\x00\x00\x00\x00\x00\x00", b"\xff" * 8, 1),
             "declares 18446744073709551615 bytes"),
            (appended.replace(b"\x78\x00\x00\x00\x00\x00\x00\x00", b"\x79" + b"\0" * 7, 1),
             "holds 121 bytes, not a whole number of Float64 values"),
            (text.replace(b'NumberOfComponents="3"', b'NumberOfComponents="-1"', 1),
             "NumberOfComponents=-1"),
            (text.replace(b'NumberOfComponents="3"', b'NumberOfComponents="99999999999"', 1),
             "Points array 'points' holds 15 values"),
            (text.replace(b">4 8<", b">4 9<"), "last offset is 9, but its connectivity holds 8"),
            (text.replace(b">3 4<", b">3 4.5<"), "not a list of int32 values"),
            (text.replace(b">10 10<", b">10 300<"), "outside the range of uint8"),
            (text.replace(b">4 8<", b">4 9223372036854775808<"),
             "holds 9223372036854775808, outside the range of int64"),
            (text.replace(b'header_type="UInt64"', b'header_type="UInt16"'),
             "header_type='UInt16'"),
            (text.replace(b'byte_order="LittleEndian"', b'byte_order="Middle"'),
             "byte_order='Middle'"),
            (text.replace(b'type="Float64"', b'type="Float128"', 1), "type='Float128'"),
            (text.replace(b'format="Ascii"', b'format="binary"', 1), "inline binary"),
            (text.replace(b"<Piece", b"<Peace").replace(b"</Piece", b"</Peace"),
             "holds no <Piece>"),
            (appended.replace(b'encoding="raw">_', b'encoding="raw">X'),
             "do not begin with '_'"),
            (b"\x00\x01 not xml", "not well-formed XML"),
            (text.replace(b'Name="T" ', b""), "piece 0 has a PointData array without a Name"),
            (re.sub(rb'(<DataArray Name="T".*?</DataArray>)', rb"\1\1", text),
             "piece 0 has two PointData arrays named 'T'"),
        ]
        for data, message in cases:
            for memory_map in (True, False):
                with self.subTest(message=message, memory_map=memory_map):
                    with self.assertRaisesRegex(ValueError, message):
                        self.read(data, memory_map)
        with self.assertRaises(FileNotFoundError):
            gq.read_vtu(os.path.join(self.dir, "missing.vtu"))
        with self.assertRaises(IsADirectoryError):
            gq.read_vtu(self.dir)

    def assertValueErrorOrMesh(self, data, what):
        try:
            mesh = self.read(data)
        except ValueError:
            return
        except Exception as error:  # anything else is a fault of the reader
            self.fail("%s: %s: %s" % (what, type(error).__name__, error))
        # What was read must be consistent enough to use.
        self.assertEqual(mesh.points.shape[0], mesh.number_of_points)
        for fields in (mesh.point_fields, mesh.cell_fields):
            for field in fields.values():
                field.values.sum()

    def test_every_cut_and_random_damage_gives_a_value_error_and_bounded_memory(self):
        for appended in (True, False):
            original = small_file(self.path, appended)
            tracemalloc.start()
            try:
                for end in range(len(original)):
                    self.assertValueErrorOrMesh(original[:end], "cut at %d" % end)
                rng = random.Random(43)
                for round_ in range(1500):
                    data = bytearray(original)
                    for _ in range(rng.randint(1, 4)):
                        at = rng.randrange(len(data))
                        choice = rng.random()
                        if choice < 0.5:
                            data[at] = rng.randrange(256)
                        elif choice < 0.8:
                            data[at:at] = rng.choice([b"9", b"99999999999", b"-", b"0", b" "])
                        else:
                            del data[at:at + rng.randint(1, 16)]
                    self.assertValueErrorOrMesh(bytes(data), "damage %d" % round_)
                _, peak = tracemalloc.get_traced_memory()
            finally:
                tracemalloc.stop()
            # No allocation follows a declared size: all stays near the file's.
            self.assertLess(peak, 64 * len(original) + (8 << 20))


class ReadPvd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-pvd-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_a_series_is_listed_as_written_and_each_step_reads(self):
        pvd = os.path.join(self.dir, "run.pvd")
        with gq.TimeSeries(pvd) as series:
            for step in range(3):
                for part in range(2):
                    series.write(0.1 * step, SMALL_POINTS, [[0, 1, 2, 3]], "tetra",
                                 {"T": np.full(5, 10.0 * step + part)}, part=part)
        entries = gq.read_pvd(pvd)
        self.assertEqual([(e.time, e.part) for e in entries],
                         [(float(np.float32(0.1 * s)), p) for s in range(3) for p in range(2)])
        for entry in entries:
            self.assertEqual(entry.path, os.path.join(self.dir, entry.file))
            step = round(entry.time / 0.1)
            np.testing.assert_array_equal(gq.read_vtu(entry.path).point_data["T"],
                                          np.full(5, 10.0 * step + entry.part))

    def test_a_collection_the_restarts_refuse_is_refused_alike(self):
        pvd = os.path.join(self.dir, "bad.pvd")
        with open(pvd, "w") as f:
            f.write('<VTKFile type="Collection"><Collection>'
                    '<DataSet timestep="0" group="g" file="a.vtu"/></Collection></VTKFile>')
        message = pvd + ': entry 1 has group="g", which a time series cannot keep (line 1)'
        with self.assertRaises(ValueError) as caught:
            gq.read_pvd(pvd)
        self.assertEqual(str(caught.exception), message)
        with self.assertRaises(gq.Error) as resumed:
            gq.TimeSeries.resume(pvd, 1.0)
        self.assertIn(message, str(resumed.exception))
        with self.assertRaisesRegex(FileNotFoundError, "none.pvd: no such file"):
            gq.read_pvd(os.path.join(self.dir, "none.pvd"))
        with self.assertRaisesRegex(IsADirectoryError, ": is a directory"):
            gq.read_pvd(self.dir)


if __name__ == "__main__":
    unittest.main()
