# SPDX-License-Identifier: BSD-3-Clause
"""meshio (Debian's python3-meshio 7) cannot read gridquill's files. These
tests pin the two reasons, so that a meshio that changes either shows here:

1. it compares the "format" attribute case-sensitively, accepting "ascii"
   and "appended" but not the "Ascii" and "Appended" that the files hold;
2. of the raw appended block it keeps only the bytes before the last LF
   (0x0A) byte, as it expects a line break before </AppendedData>; the raw
   values of an array can hold that byte anywhere.

Each test also shows that the named reason is the only one: a copy of the
file with just that detail changed reads back with the right values.
meshio.vtu.read is called, not meshio.read, which turns the error into a
printed message and sys.exit(1)."""

import unittest

import meshio
import numpy as np

import gridquill as gq
from readers import ReaderTestCase

POINTS = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], np.float64)
T = np.array([0.5, 1.5, 2.5, 3.5])


class Meshio(ReaderTestCase):

    def write(self, name, appended, cell_type):
        path = self.path(name)
        gq.write_vtu(path, POINTS, [[0, 1, 2, 3]], cell_type, point_data={"T": T},
                     appended=appended)
        with open(path, "rb") as f:
            return path, f.read()

    def variant(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assertReads(self, path, cell_type):
        mesh = meshio.vtu.read(path)
        np.testing.assert_array_equal(mesh.points, POINTS)
        ((kind, cells),) = [(block.type, block.data) for block in mesh.cells]
        self.assertEqual(kind, {9: "quad", 10: "tetra"}[cell_type])
        np.testing.assert_array_equal(cells, [[0, 1, 2, 3]])
        np.testing.assert_array_equal(np.ravel(mesh.point_data["T"]), T)

    def test_format_names_are_compared_case_sensitively(self):
        for appended, word in ((False, b"Ascii"), (True, b"Appended")):
            with self.subTest(format=word):
                path, data = self.write("case.vtu", appended, 9)
                self.assertIn(b'format="%s"' % word, data)
                with self.assertRaises(meshio.ReadError) as caught:
                    meshio.vtu.read(path)
                self.assertEqual(str(caught.exception), "Unknown data format '%s'." % word.decode())
                lower = data.replace(b'format="%s"' % word, b'format="%s"' % word.lower())
                if appended:   # and with the line break meshio expects
                    lower = lower.replace(b"</AppendedData>", b"\n</AppendedData>")
                self.assertReads(self.variant("lower.vtu", lower), 9)

    def test_raw_data_is_cut_at_its_last_line_feed(self):
        # A tetrahedron's type is 10, the byte 0x0A, in the types array just
        # before the values of T: meshio loses that byte and all of T. A quad
        # (type 9) gives a block without any 0x0A, which meshio reads whole.
        for cell_type, has_line_feed in ((10, True), (9, False)):
            with self.subTest(cell_type=cell_type):
                _, data = self.write("lf.vtu", True, cell_type)
                data = data.replace(b'format="Appended"', b'format="appended"')
                start = data.index(b'<AppendedData encoding="raw">_')
                block = data[start:data.index(b"</AppendedData>")]
                self.assertEqual(b"\n" in block, has_line_feed)
                types_and_t = ((1).to_bytes(8, "little") + bytes([cell_type])
                               + (T.nbytes).to_bytes(8, "little") + T.tobytes())
                self.assertTrue(block.endswith(types_and_t))
                path = self.variant("lower.vtu", data)
                if has_line_feed:
                    with self.assertRaises(meshio.ReadError):
                        meshio.vtu.read(path)
                    fixed = data.replace(b"</AppendedData>", b"\n</AppendedData>")
                    self.assertReads(self.variant("fixed.vtu", fixed), cell_type)
                else:
                    self.assertReads(path, cell_type)


if __name__ == "__main__":
    unittest.main()
