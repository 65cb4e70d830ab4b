# SPDX-License-Identifier: BSD-3-Clause
"""The C and C++ programs of README.md, taken out of it by the build
(extract_block.py) and compiled with the project's warnings, run in a
scratch directory; VTK reads back what they wrote."""

import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ET

import numpy as np

from readers import ReaderTestCase, load_vtk

TETRA = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]
TEMPERATURE = np.array([300.0, 310.0, 320.0, 330.0])


class ReadmePrograms(ReaderTestCase):

    def run_program(self, variable):
        child = subprocess.run([os.environ[variable]], cwd=self.dir, capture_output=True,
                               text=True, timeout=120)
        self.assertEqual((child.returncode, child.stdout, child.stderr), (0, "", ""))

    def assertTetrahedron(self, path, temperature):
        result = load_vtk(path)
        np.testing.assert_array_equal(result.points(), TETRA)
        np.testing.assert_array_equal(result.connectivity(), [0, 1, 2, 3])
        np.testing.assert_array_equal(result.offsets(), [4])
        np.testing.assert_array_equal(result.types(), [10])
        ((name, t, _),) = result.arrays("point")
        self.assertEqual(name, "T")
        np.testing.assert_array_equal(t, temperature)
        self.assertEqual(result.active("point"), {"Scalars": "T"})

    def test_c_program(self):
        self.run_program("GRIDQUILL_README_C")
        self.assertTetrahedron(self.path("tetra.vtu"), TEMPERATURE)
        with open(self.path("tetra.vtu"), "rb") as f:
            text = f.read()
        # the points appended (raw), the rest as text
        formats = {name: form for name, form in re.findall(
            rb'<DataArray[^>]*Name="([^"]*)"[^>]*format="([^"]*)"', text)}
        self.assertEqual(formats, {b"points": b"Appended", b"connectivity": b"Ascii",
                                   b"offsets": b"Ascii", b"types": b"Ascii", b"T": b"Ascii"})

    def test_cxx_program(self):
        self.run_program("GRIDQUILL_README_CXX")
        self.assertTetrahedron(self.path("tetra.vtu"), TEMPERATURE)
        listed = ET.parse(self.path("heating.pvd")).getroot().findall("Collection/DataSet")
        self.assertEqual([(d.get("timestep"), d.get("file")) for d in listed],
                         [("%f" % (0.5 * s), "heating-%04d-0.vtu" % s) for s in range(3)])
        for step in range(3):
            self.assertTetrahedron(self.path("heating-%04d-0.vtu" % step),
                                   TEMPERATURE + 5.0 * (step + 1))


if __name__ == "__main__":
    unittest.main()
