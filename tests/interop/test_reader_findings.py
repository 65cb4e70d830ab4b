# SPDX-License-Identifier: BSD-3-Clause
"""What readers make of unusual input that gridquill writes as given.

Nothing is escaped or checked on output, so these files hold exactly the
bytes each test names; each test pins what VTK's reader (and, for
well-formedness, xml.etree over expat) does with them today. A change in a
reader shows up here as a failure to look at."""

import os
import signal
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

import numpy as np

import gridquill as gq
from readers import Field, Mesh, ReaderTestCase, load_vtk, read_vtk

A = gq.Attribute
HERE = os.path.dirname(os.path.abspath(__file__))


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def well_formed(path):
    try:
        ET.parse(path)
        return True
    except ET.ParseError:
        return False


class Findings(ReaderTestCase):

    def write(self, name, point_data=(), cell_data=(), appended=False):
        mesh = Mesh()
        path = self.path(name)
        gq.write_vtu_file(path, mesh.piece(self.records, point_data, cell_data, appended))
        return mesh, path

    def values(self, count, components=1):
        return np.arange(count * components, dtype=np.float64).reshape(count, components)

    def test_one_role_for_two_arrays_gives_no_active_array(self):
        # Scalars="T,p": VTK looks for one array named "T,p", finds none and
        # makes no array the active scalars. One name per role works, and an
        # array whose own name holds a comma is found by that whole name.
        for where in ("point", "cell"):
            n = Mesh().nr_points if where == "point" else Mesh().nr_cells
            section = "PointData" if where == "point" else "CellData"
            cases = [
                ([("T", A.SCALARS), ("p", A.SCALARS)], b'<%s Scalars="T,p">', {}),
                ([("T", A.SCALARS), ("p", A.NONE)], b'<%s Scalars="T">', {"Scalars": "T"}),
                ([("T", A.SCALARS), ("U", A.VECTORS), ("V", A.VECTORS)],
                 b'<%s Scalars="T" Vectors="U,V">', {"Scalars": "T"}),
                ([("a,b", A.SCALARS)], b'<%s Scalars="a,b">', {"Scalars": "a,b"}),
            ]
            for arrays, tag, active in cases:
                with self.subTest(where=where, tag=tag):
                    fields = [Field(name, self.values(n, 3 if role == A.VECTORS else 1), role)
                              for name, role in arrays]
                    data = (fields, ()) if where == "point" else ((), fields)
                    _, path = self.write("roles.vtu", *data)
                    self.assertIn(tag % section.encode(), file_bytes(path))
                    result = load_vtk(path)
                    self.assertEqual([a[0] for a in result.arrays(where)],
                                     [name for name, _ in arrays])
                    self.assertEqual(result.active(where), active)

    def test_minus_one_components_aborts_the_reading_process(self):
        # NumberOfComponents="-1": VTK sizes a std::vector from it, which
        # throws std::length_error out of the reader: the process aborts.
        # Read in a child process so that the abort is observed, not suffered.
        for appended in (False, True):
            with self.subTest(appended=appended):
                mesh = Mesh()
                _, path = self.write("minus1.vtu", [Field(
                    "T", self.values(mesh.nr_points), appended=appended, components=-1)],
                    appended=appended)
                self.assertIn(b'<DataArray Name="T" type="Float64" format="%s" '
                              b'NumberOfComponents="-1"' % (b"Appended" if appended else b"Ascii"),
                              file_bytes(path))
                child = subprocess.run(
                    [sys.executable, "-c", "import sys, readers; "
                     "r = readers.read_vtk(sys.argv[1]); print(r.grid.GetNumberOfPoints())", path],
                    cwd=HERE, capture_output=True, timeout=120)
                self.assertEqual(child.returncode, -signal.SIGABRT, child.stderr[-2000:])
                self.assertIn(b"std::length_error", child.stderr)

    def test_zero_components_is_read_as_one(self):
        for appended in (False, True):
            with self.subTest(appended=appended):
                mesh = Mesh()
                _, path = self.write("zero.vtu", [Field(
                    "T", self.values(mesh.nr_points), appended=appended, components=0)],
                    appended=appended)
                self.assertIn(b'NumberOfComponents="0"', file_bytes(path))
                (name, values, components), = load_vtk(path).arrays("point")
                self.assertEqual((name, components), ("T", 1))
                np.testing.assert_array_equal(values, np.arange(mesh.nr_points))

    def test_empty_result_name_makes_vtk_reject_the_file(self):
        # The file is well-formed XML; VTK's reader fails while reading the
        # file's information and gives an empty grid.
        for where in ("point", "cell"):
            for appended in (False, True):
                with self.subTest(where=where, appended=appended):
                    mesh = Mesh()
                    n = mesh.nr_points if where == "point" else mesh.nr_cells
                    fields = [Field("", self.values(n), appended=appended)]
                    data = (fields, ()) if where == "point" else ((), fields)
                    _, path = self.write("empty.vtu", *data, appended=appended)
                    self.assertIn(b'<DataArray Name="" type="Float64"', file_bytes(path))
                    if not appended:
                        self.assertTrue(well_formed(path))
                    result = read_vtk(path)
                    self.assertEqual(result.grid.GetNumberOfPoints(), 0)
                    self.assertIn("returned failure for request", result.messages)

    # name bytes -> (well-formed XML, what VTK gives for a text array, for an
    # appended one): a name, or None when VTK rejects the file or the array.
    NAMES = {
        b"a&b": (False, None, None),
        b"a<b": (False, None, None),
        b"a'\"b": (False, None, None),        # written Name='a'"b'
        b"a\xffb": (False, None, None),       # not UTF-8
        b"a\x01b": (False, None, None),       # a control byte XML forbids
        b"a\tb": (True, "a b", "a b"),        # attribute values are normalised:
        b"a\nb": (True, "a b", "a b"),        # tab and LF are read as spaces
        b"a>b": (True, None, "a>b"),          # VTK finds inline data after the first ">"
        b'a"b': (True, 'a"b', 'a"b'),         # written Name='a"b'
        b"a'b": (True, "a'b", "a'b"),
        "température".encode(): (True, "température", "température"),
    }

    def test_names_that_readers_reject_or_change(self):
        for raw, (xml_ok, text_name, appended_name) in self.NAMES.items():
            for appended, want in ((False, text_name), (True, appended_name)):
                with self.subTest(name=raw, appended=appended):
                    mesh = Mesh()
                    field = Field(raw, self.values(mesh.nr_points), A.SCALARS, appended)
                    _, path = self.write("name.vtu", [field], appended=appended)
                    quote = b"'" if b'"' in raw else b'"'
                    written = file_bytes(path)
                    self.assertIn(b"<PointData Scalars=" + quote + raw + quote + b">", written)
                    self.assertIn(b"<DataArray Name=" + quote + raw + quote + b" type=", written)
                    if not appended:   # raw appended bytes are never XML text
                        self.assertEqual(well_formed(path), xml_ok)
                    result = read_vtk(path)
                    if want is None:
                        self.assertEqual(result.grid.GetNumberOfPoints(), 0)
                        self.assertTrue(result.errors)
                    else:
                        (name, values, _), = load_vtk(path).arrays("point")
                        self.assertEqual(name, want)
                        np.testing.assert_array_equal(values, np.arange(mesh.nr_points))

    def test_collection_file_names_that_xml_readers_reject(self):
        for raw, ok in ((b"a&b.vtu", False), (b"a<b.vtu", False), (b"a'\"b.vtu", False),
                        (b"\xff.vtu", False), (b"a>b.vtu", True), (b'a"b.vtu', True)):
            with self.subTest(file=raw):
                item = gq.PvdItem(0.5, 0, raw)
                self.records.append(item)
                path = self.path("c.pvd")
                gq.write_pvd_file(path, [item])
                quote = b"'" if b'"' in raw else b'"'
                self.assertIn(b'<DataSet timestep="0.500000" part="0" file=' + quote + raw + quote
                              + b"/>", file_bytes(path))
                self.assertEqual(well_formed(path), ok)
                if ok:
                    self.assertEqual(ET.parse(path).find("Collection/DataSet").get("file"),
                                     raw.decode())

    def test_infinities_and_nans_in_text(self):
        # printf writes "nan", "-nan", "inf", "-inf". Inside an array VTK
        # reads nan and inf, but "-inf" comes back as +inf; any of the four
        # as the array's last value makes VTK reject the array. Appended
        # arrays keep every bit.
        inf, nan = np.inf, np.nan
        cases = [  # the last values of an array of ones, its text, what VTK reads
            ([nan, 2], b" nan 2.000000<", [nan, 2]),
            ([-nan, 2], b" -nan 2.000000<", [nan, 2]),
            ([2, nan], b" 2.000000 nan<", None),
            ([2, -nan], b" 2.000000 -nan<", None),
            ([inf, 2], b" inf 2.000000<", [inf, 2]),
            ([2, inf], b" 2.000000 inf<", None),
            ([-inf, 2], b" -inf 2.000000<", [inf, 2]),
            ([2, -inf], b" 2.000000 -inf<", None),
        ]
        mesh = Mesh()
        for values, text, want in cases:
            for dtype in (np.float64, np.float32):
                with self.subTest(text=text, dtype=dtype.__name__):
                    column = np.concatenate([np.ones(mesh.nr_points - len(values), dtype),
                                             np.array(values, dtype)])
                    _, path = self.write("special.vtu", [Field("T", column)])
                    self.assertIn(text, file_bytes(path))
                    result = read_vtk(path)
                    if want is None:
                        self.assertEqual(result.grid.GetNumberOfPoints(), 0)
                        self.assertIn('Cannot read point data array "T"', result.messages)
                    else:
                        (_, got, _), = load_vtk(path).arrays("point")
                        np.testing.assert_array_equal(got[-len(values):], np.array(want, dtype))
                    _, path = self.write("special-appended.vtu",
                                         [Field("T", column, appended=True)], appended=True)
                    (_, got, _), = load_vtk(path).arrays("point")
                    np.testing.assert_array_equal(got.view(np.uint8), column.view(np.uint8))


if __name__ == "__main__":
    unittest.main()
