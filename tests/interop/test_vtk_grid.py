# SPDX-License-Identifier: BSD-3-Clause
"""Unstructured-grid files written by gridquill and read back with VTK's
vtkXMLUnstructuredGridReader (the reader ParaView uses): structure, every
array's name, components and values, and the active attributes."""

import unittest

import numpy as np

import gridquill as gq
from readers import Field, Mesh, ReaderTestCase, load_vtk

A = gq.Attribute
rng = np.random.default_rng(7)


def extremes(dtype, count):
    """count values of dtype, starting with its limits and 0, 1, -1."""
    dtype = np.dtype(dtype)
    if dtype.kind == "f":
        info = np.finfo(dtype)
        head = [0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, float(info.tiny), -123456.789012,
                1e10 if dtype == np.float32 else 1e300]
        tail = rng.uniform(-1000, 1000, count)
    else:
        info = np.iinfo(dtype)
        head = [info.min, info.max, 0, 1] + ([-1] if info.min < 0 else [info.max - 1])
        tail = rng.integers(info.min, info.max, count, endpoint=True, dtype=dtype)
    return np.concatenate([np.array(head, dtype), tail.astype(dtype)])[:count]


def point_fields(mesh, appended):
    """Scalar, vector and tensor point data plus one array without a role."""
    n = mesh.nr_points
    return [Field("T", rng.uniform(250, 400, n), A.SCALARS, appended),
            Field("U", rng.uniform(-3, 3, (n, 3)).astype(np.float32), A.VECTORS, appended),
            Field("stress", rng.uniform(-1e5, 1e5, (n, 9)), A.TENSORS, appended),
            Field("plain", np.arange(n, dtype=np.int32), A.NONE, appended)]


def cell_fields(mesh, appended):
    n = mesh.nr_cells
    return [Field("id", np.arange(100, 100 + n, dtype=np.int64), A.SCALARS, appended),
            Field("flux", rng.uniform(-1, 1, (n, 3)), A.VECTORS, appended)]


class Layouts(ReaderTestCase):
    """Text only, appended only, and the two mixed in one piece."""

    CASES = {
        # name: (structure appended per array, result arrays appended)
        "text only": ((False,) * 4, False),
        "appended only": ((True,) * 4, True),
        "mixed, appended points and results": ((True, False, True, False), True),
        "mixed, appended cells": ((False, True, True, True), False),
    }

    def test_layouts(self):
        for case, (structure, results) in self.CASES.items():
            with self.subTest(case):
                mesh = Mesh(seed=len(case))
                pd, cd = point_fields(mesh, results), cell_fields(mesh, results)
                if case.startswith("mixed"):
                    # alternate the forms inside each section too
                    for i, f in enumerate(pd + cd):
                        f.appended = bool(i % 2) ^ results
                path = self.path(case.replace(" ", "_").replace(",", "") + ".vtu")
                gq.write_vtu_file(path, mesh.piece(self.records, pd, cd, appended=structure))
                result = load_vtk(path)
                self.assertGrid(result, mesh, exact_points=structure[0])
                self.assertFields(result, "point", pd)
                self.assertFields(result, "cell", cd)
                self.assertEqual(result.active("point"),
                                 {"Scalars": "T", "Vectors": "U", "Tensors": "stress"})
                self.assertEqual(result.active("cell"), {"Scalars": "id", "Vectors": "flux"})

    def test_int32_cell_arrays(self):
        for appended in (False, True):
            with self.subTest(appended=appended):
                mesh = Mesh()
                path = self.path("int32-%s.vtu" % appended)
                gq.write_vtu_file(path, mesh.piece(self.records, appended=appended,
                                                   conn_type=gq.DataType.INT32))
                self.assertGrid(load_vtk(path), mesh, exact_points=appended)


class EveryDataType(ReaderTestCase):
    """Each of the ten types as point data, with its limits: VTK must give an
    array of the same type and the same values."""

    def test_every_type_as_text_and_appended(self):
        mesh = Mesh()
        for appended in (False, True):
            with self.subTest(appended=appended):
                fields = [Field(t.name.lower(), extremes(gq.numpy_dtype(t), mesh.nr_points),
                                appended=appended) for t in gq.DataType]
                # and each as two-component tuples in the cell data
                cells = [Field(t.name.lower() + "x2",
                               extremes(gq.numpy_dtype(t), 2 * mesh.nr_cells).reshape(-1, 2),
                               appended=appended) for t in gq.DataType]
                path = self.path("types-%s.vtu" % appended)
                gq.write_vtu_file(path, mesh.piece(self.records, fields, cells, appended))
                result = load_vtk(path)
                self.assertFields(result, "point", fields)
                self.assertFields(result, "cell", cells)

    def test_float32_points(self):
        mesh = Mesh()
        mesh.points = mesh.points.astype(np.float32)
        for appended in (False, True):
            with self.subTest(appended=appended):
                path = self.path("points32-%s.vtu" % appended)
                gq.write_vtu_file(path, mesh.piece(self.records, appended=appended))
                result = load_vtk(path)
                self.assertEqual(result.points().dtype, np.float32)
                self.assertGrid(result, mesh, exact_points=appended)


class Components(ReaderTestCase):
    """Tuples of 2, 3, 4, 6 and 9 components are regrouped as written."""

    def test_multi_component_arrays(self):
        mesh = Mesh()
        n = mesh.nr_points
        for appended in (False, True):
            with self.subTest(appended=appended):
                fields = [Field("c%d" % k, rng.uniform(-5, 5, (n, k)), appended=appended)
                          for k in (2, 3, 4, 6, 9)]
                fields.append(Field("i3", rng.integers(-9, 9, (n, 3), dtype=np.int16),
                                    appended=appended))
                path = self.path("components-%s.vtu" % appended)
                gq.write_vtu_file(path, mesh.piece(self.records, fields, appended=appended))
                self.assertFields(load_vtk(path), "point", fields)


class Roles(ReaderTestCase):
    """Every role, one array each, in point and in cell data: VTK makes the
    named array the active one; arrays of role 0 or an unknown role (7) are
    read but active for nothing."""

    def test_one_array_per_role(self):
        for where in ("point", "cell"):
            mesh = Mesh()
            n = mesh.nr_points if where == "point" else mesh.nr_cells
            fields = [Field("untagged", rng.uniform(0, 1, n)),
                      Field("N", rng.uniform(-1, 1, (n, 3)), A.NORMALS),
                      Field("T", rng.uniform(0, 1, n), A.SCALARS),
                      Field("uv", rng.uniform(0, 1, (n, 2)), A.TCOORDS),
                      Field("S", rng.uniform(0, 1, (n, 9)), A.TENSORS),
                      Field("U", rng.uniform(0, 1, (n, 3)), A.VECTORS),
                      Field("seven", rng.uniform(0, 1, n), 7)]
            for appended in (False, True):
                with self.subTest(where=where, appended=appended):
                    for f in fields:
                        f.appended = appended
                    path = self.path("roles-%s-%s.vtu" % (where, appended))
                    piece = mesh.piece(self.records, *((fields, ()) if where == "point"
                                                       else ((), fields)))
                    gq.write_vtu_file(path, piece)
                    result = load_vtk(path)
                    self.assertFields(result, where, fields)
                    self.assertEqual(result.active(where), {
                        "Normals": "N", "Scalars": "T", "TCoords": "uv", "Tensors": "S",
                        "Vectors": "U"})


class TwoPieces(ReaderTestCase):
    """VTK appends the pieces into one grid: the second piece's point ids and
    offsets follow the first's. One appended array serves both pieces."""

    def test_two_pieces_sharing_an_array(self):
        for appended in (False, True):
            with self.subTest(appended=appended):
                first, second = Mesh(seed=1), Mesh(shift=3.0, seed=2)
                shared = Field("T", rng.uniform(0, 1, first.nr_points), A.SCALARS, appended)
                own = Field("T", rng.uniform(0, 1, second.nr_points), A.SCALARS, appended)
                keep = self.records
                a = first.piece(keep, [shared], appended=appended)
                b = second.piece(keep, [own], appended=appended)
                c = first.piece(keep, [shared], appended=appended)
                path = self.path("pieces-%s.vtu" % appended)
                gq.write_vtu_file(path, [a, b, c])
                result = load_vtk(path)
                n = first.nr_points
                self.assertEqual(result.grid.GetNumberOfPoints(), 2 * n + second.nr_points)
                self.assertValues(result.points(),
                                  np.vstack([first.points, second.points, first.points]),
                                  appended, "points")
                np.testing.assert_array_equal(result.connectivity(), np.concatenate(
                    [first.connectivity, second.connectivity + n,
                     first.connectivity + n + second.nr_points]))
                size = len(first.connectivity)
                np.testing.assert_array_equal(result.offsets(), np.concatenate(
                    [first.offsets, second.offsets + size,
                     first.offsets + size + len(second.connectivity)]))
                np.testing.assert_array_equal(result.types(),
                                              np.concatenate([first.types, second.types,
                                                              first.types]))
                (name, values, _), = result.arrays("point")
                self.assertEqual(name, "T")
                self.assertValues(values, np.concatenate([shared.values, own.values,
                                                          shared.values]), appended, "T")


class BigEndian(ReaderTestCase):
    """A "BigEndian" file holds its appended counts and values byte-swapped;
    VTK must read the same values from it as from the little-endian twin."""

    def write_twins(self, appended):
        mesh = Mesh()
        n = mesh.nr_points
        fields = [Field(t.name.lower(), extremes(gq.numpy_dtype(t), 3 * n).reshape(n, 3),
                        appended=appended) for t in gq.DataType]
        fields[-1].role = A.VECTORS
        fields[0].role = A.SCALARS
        cells = [Field("id", np.arange(mesh.nr_cells, dtype=np.uint16), A.SCALARS, appended)]
        piece = mesh.piece(self.records, fields, cells, appended)
        paths = []
        for order in gq.ByteOrder:
            paths.append(self.path("%s-%s.vtu" % (order.name, appended)))
            gq.write_vtu_file(paths[-1], piece, order)
        return mesh, fields, cells, paths

    def test_big_endian_appended_reads_as_little_endian(self):
        mesh, fields, cells, (little, big) = self.write_twins(True)
        with open(little, "rb") as f:
            little_bytes = f.read()
        with open(big, "rb") as f:
            big_bytes = f.read()
        self.assertIn(b'byte_order="BigEndian"', big_bytes)
        marker = b'<AppendedData encoding="raw">_'
        little_block = little_bytes[little_bytes.index(marker) + len(marker):]
        big_block = big_bytes[big_bytes.index(marker) + len(marker):]
        self.assertEqual(len(little_block), len(big_block))
        self.assertEqual(big_block[:8], little_block[:8][::-1], "the first count is swapped")
        self.assertNotEqual(big_block, little_block)
        results = [load_vtk(path) for path in (little, big)]
        for result in results:
            self.assertGrid(result, mesh, exact_points=True)
            self.assertFields(result, "point", fields)
            self.assertFields(result, "cell", cells)
            self.assertEqual(result.active("point"), {"Scalars": "int8", "Vectors": "float64"})

    def test_big_endian_text_file(self):
        mesh, fields, cells, (little, big) = self.write_twins(False)
        result = load_vtk(big)
        self.assertGrid(result, mesh)
        self.assertFields(result, "point", fields)
        self.assertFields(result, "cell", cells)


if __name__ == "__main__":
    unittest.main()
