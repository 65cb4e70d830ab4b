# SPDX-License-Identifier: BSD-3-Clause
"""Reads the files of the C# binding's test program and of the C# example
of docs/csharp.md with VTK and compares every point, cell and value with
what the programs were given (computed here the same way); the page must
show the example as it is in examples/csharp/.

    /usr/bin/python3 check_output.py <test output directory> <example directory>
"""

import os
import sys
import unittest
import xml.etree.ElementTree as ET

import numpy as np

from readers import load_vtk

OUTPUT = None
EXAMPLE = None
CONNECTIVITY = [0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10]


def points(part=0):
    i = np.arange(12)
    return np.stack([i % 3 + 2.0 * part, i // 3 % 2, i // 6 + 0.125], axis=1).astype(np.float64)


class CSharpOutput(unittest.TestCase):

    def read(self, name):
        return load_vtk(os.path.join(OUTPUT, name))

    def assertHexahedra(self, result, part=0, copies=1):
        np.testing.assert_array_equal(result.points(), np.tile(points(part), (copies, 1)))
        np.testing.assert_array_equal(
            result.connectivity(), np.concatenate([np.add(CONNECTIVITY, 12 * c)
                                                   for c in range(copies)]))
        np.testing.assert_array_equal(result.offsets(), np.arange(1, 2 * copies + 1) * 8)
        np.testing.assert_array_equal(result.types(), [12] * 2 * copies)

    def assertFields(self, result, step, part=0, exact=True):
        (t_name, t, t_comp), (u_name, u, u_comp) = result.arrays("point")
        self.assertEqual((t_name, t_comp, u_name, u_comp), ("température", 1, "U", 3))
        want = 300.0 + 10.0 * (points(part)[:, 0] - 2.0 * part) + 0.1 * step
        if exact:
            np.testing.assert_array_equal(t, want)
        else:
            np.testing.assert_allclose(t, want, rtol=0, atol=5e-7)
        self.assertEqual(u.dtype, np.float32)
        np.testing.assert_array_equal(u, np.tile(np.float32([1.0, 0.5 * step, -0.25]), (12, 1)))
        ((name, ids, _),) = result.arrays("cell")
        self.assertEqual((name, ids.dtype), ("id", np.int32))
        np.testing.assert_array_equal(ids, [100 + step, 101 + step])
        self.assertEqual(result.active("point"), {"Scalars": "température", "Vectors": "U"})
        self.assertEqual(result.active("cell"), {"Scalars": "id"})

    def test_mesh_in_one_call(self):
        for name, exact in (("mesh-appended.vtu", True), ("mesh-text.vtu", False)):
            with self.subTest(name):
                result = self.read(name)
                self.assertHexahedra(result)
                self.assertFields(result, 0, exact=exact)

    def test_records_written_twice_big_endian(self):
        with open(os.path.join(OUTPUT, "records.vtu"), "rb") as f:
            self.assertIn(b'byte_order="BigEndian"', f.read())
        result = self.read("records.vtu")
        self.assertHexahedra(result, copies=2)
        ((name, half, _),) = result.arrays("point")
        self.assertEqual(name, "half")
        np.testing.assert_array_equal(half, np.tile(np.arange(12) * 0.5, 2))

    def test_time_series(self):
        listed = [(d.get("timestep"), d.get("part"), d.get("file")) for d in
                  ET.parse(os.path.join(OUTPUT, "series.pvd")).getroot().iter("DataSet")]
        self.assertEqual(listed, [("%f" % (0.25 * s), str(p), "series-%04d-%d.vtu" % (s, p))
                                  for s in range(3) for p in range(2)])
        for step in range(3):
            for part in range(2):
                with self.subTest(step=step, part=part):
                    result = self.read("series-%04d-%d.vtu" % (step, part))
                    self.assertHexahedra(result, part)
                    self.assertFields(result, step, part)


class DocumentedExample(unittest.TestCase):

    def test_page_shows_the_example(self):
        with open(os.environ["GRIDQUILL_CSHARP_DOC"], encoding="utf-8") as f:
            page = f.read()
        with open(os.environ["GRIDQUILL_CSHARP_EXAMPLE"], encoding="utf-8") as f:
            source = f.read().split("\n", 1)[1]        # without its licence line
        self.assertIn("```csharp\n" + source + "```\n", page)

    def test_example_output(self):
        i = np.arange(12)
        xyz = np.stack([i % 3, i // 3 % 2, i // 6], axis=1).astype(np.float64)
        result = load_vtk(os.path.join(EXAMPLE, "two_cells.vtu"))
        np.testing.assert_array_equal(result.points(), xyz)
        np.testing.assert_array_equal(result.connectivity(), CONNECTIVITY)
        np.testing.assert_array_equal(result.types(), [12, 12])
        (_, t, _), (_, u, _) = result.arrays("point")
        np.testing.assert_array_equal(t, 300.0 + 10.0 * xyz[:, 0])
        np.testing.assert_array_equal(u, np.stack([np.ones(12), np.zeros(12), 0.5 * xyz[:, 2]], 1))
        np.testing.assert_array_equal(result.arrays("cell")[0][1], [100, 101])
        listed = [(d.get("timestep"), d.get("file")) for d in
                  ET.parse(os.path.join(EXAMPLE, "two_cells.pvd")).getroot().iter("DataSet")]
        self.assertEqual(listed, [("%f" % (0.5 * s), "two_cells-%04d-0.vtu" % s)
                                  for s in range(3)])
        for step in range(3):
            result = load_vtk(os.path.join(EXAMPLE, "two_cells-%04d-0.vtu" % step))
            np.testing.assert_array_equal(result.arrays("point")[0][1],
                                          300.0 + 10.0 * xyz[:, 0] + 5.0 * step)


if __name__ == "__main__":
    OUTPUT, EXAMPLE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
