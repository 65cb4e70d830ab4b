# SPDX-License-Identifier: BSD-3-Clause
"""The C++ example of docs/cxx.md (examples/readme_example.cpp, built as
gridquill-readme-example-cxx) run in a scratch directory, and every file it
writes read back with VTK: the one-call file, the steps of the series with
the collection that lists them, and the file written piece by piece."""

import os
import subprocess
import unittest
import xml.etree.ElementTree as ET

import numpy as np

from readers import ReaderTestCase, load_vtk


class ReadmeCxxExample(ReaderTestCase):

    def setUp(self):
        super().setUp()
        child = subprocess.run([os.environ["GRIDQUILL_README_CXX_EXAMPLE"]], cwd=self.dir,
                               capture_output=True, text=True, timeout=240)
        self.assertEqual(child.returncode, 0, child.stdout + child.stderr)
        self.assertEqual(child.stdout, "wrote example.vtu, example.pvd and example-piece.vtu\n")
        self.assertEqual(child.stderr, "", "the check found problems in a good mesh")
        i = np.arange(12)
        self.x, self.y, self.z = i % 3, i // 3 % 2, i // 6

    def assertMesh(self, result):
        np.testing.assert_array_equal(result.points(), np.column_stack([self.x, self.y, self.z]))
        np.testing.assert_array_equal(result.connectivity(),
                                      [0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10])
        np.testing.assert_array_equal(result.offsets(), [8, 16])
        np.testing.assert_array_equal(result.types(), [12, 12])

    def test_one_call_file(self):
        result = load_vtk(self.path("example.vtu"))
        self.assertMesh(result)
        (t_name, t, _), (u_name, u, u_components) = result.arrays("point")
        self.assertEqual((t_name, u_name, u_components), ("T", "U", 3))
        np.testing.assert_array_equal(t, 300.0 + 10.0 * self.x)
        np.testing.assert_array_equal(u, np.column_stack([np.ones(12), 0.5 * self.z, np.zeros(12)]))
        self.assertEqual(result.active("point"), {"Scalars": "T", "Vectors": "U"})
        self.assertEqual(result.active("cell"), {"Scalars": "id"})
        np.testing.assert_array_equal(result.arrays("cell")[0][1], [100, 101])

    def test_series(self):
        listed = ET.parse(self.path("example.pvd")).getroot().findall("Collection/DataSet")
        self.assertEqual([(d.get("timestep"), d.get("part"), d.get("file")) for d in listed],
                         [("0.000000", "0", "example-0000-0.vtu"),
                          ("0.500000", "0", "example-0001-0.vtu"),
                          ("1.000000", "0", "example-0002-0.vtu")])
        for step, entry in enumerate(listed):
            result = load_vtk(self.path(entry.get("file")))
            self.assertMesh(result)
            (name, t, _), = result.arrays("point")
            self.assertEqual(name, "T")
            np.testing.assert_array_equal(t, 300.0 + 10.0 * self.x + 5.0 * (step + 1))

    def test_piece_by_piece(self):
        result = load_vtk(self.path("example-piece.vtu"))
        self.assertMesh(result)
        (name, t, _), = result.arrays("point")
        self.assertEqual(name, "T")
        np.testing.assert_array_equal(t, 315.0 + 10.0 * self.x)  # text, after the series
        np.testing.assert_array_equal(result.arrays("cell")[0][1], [100, 101])


if __name__ == "__main__":
    unittest.main()
