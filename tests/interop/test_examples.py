# SPDX-License-Identifier: BSD-3-Clause
"""The examples that the documentation shows, run and their files read
with VTK, so that they cannot rot: the C program (examples/readme_example.c,
built as gridquill-readme-example), the Python examples (examples/python/)
and the picture script (scripts/render-demo.py) over the demo's output."""

import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

import numpy as np

import vtk_support
from readers import ReaderTestCase, load_vtk

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def without(env, *names):
    return {k: v for k, v in env.items() if k not in names}


class Examples(ReaderTestCase):

    def run_in_dir(self, command, env=None):
        child = subprocess.run(command, cwd=self.dir, env=env, capture_output=True, text=True,
                               timeout=240)
        self.assertEqual(child.returncode, 0, child.stdout + child.stderr)
        return child.stdout

    def test_readme_c_example(self):
        out = self.run_in_dir([os.environ["GRIDQUILL_README_EXAMPLE"]])
        self.assertEqual(out, "wrote example.vtu\n")
        result = load_vtk(self.path("example.vtu"))
        x, y, z = np.arange(12) % 3, np.arange(12) // 3 % 2, np.arange(12) // 6
        np.testing.assert_array_equal(result.points(), np.column_stack([x, y, z]))
        np.testing.assert_array_equal(result.types(), [12, 12])
        np.testing.assert_array_equal(result.offsets(), [8, 16])
        self.assertEqual(result.grid.GetCell(0).GetBounds(), (0, 1, 0, 1, 0, 1))
        self.assertEqual(result.grid.GetCell(1).GetBounds(), (1, 2, 0, 1, 0, 1))
        (t_name, t, _), (u_name, u, u_components) = result.arrays("point")
        self.assertEqual((t_name, u_name, u_components), ("T", "U", 3))
        np.testing.assert_array_equal(t, 300.0 + 10.0 * x)
        np.testing.assert_array_equal(u, np.column_stack([np.ones(12), 0.5 * z, np.zeros(12)]))
        self.assertEqual(result.active("point"), {"Scalars": "T", "Vectors": "U"})
        self.assertEqual(result.active("cell"), {"Scalars": "id"})
        np.testing.assert_array_equal(result.arrays("cell")[0][1], [100, 101])

    def test_python_example(self):
        out = self.run_in_dir([sys.executable, os.path.join(ROOT, "examples/python/write_mesh.py")])
        self.assertIn("5 steps", out)
        cylinder = load_vtk(self.path("python-example/cylinder.vtu"))
        self.assertEqual((cylinder.grid.GetNumberOfPoints(), cylinder.grid.GetNumberOfCells()),
                         (4 * 24 * 6, 3 * 24 * 5))
        self.assertEqual(cylinder.active("point"), {"Scalars": "temperature", "Vectors": "velocity"})
        radius = np.hypot(cylinder.points()[:, 0], cylinder.points()[:, 1])
        self.assertAlmostEqual(radius.min(), 1.0)
        self.assertAlmostEqual(radius.max(), 2.0)
        # every hexahedron has a positive volume: the corner order is VTK's
        v = vtk_support.require({"vtkFiltersVerdict": ("vtkCellSizeFilter",),
                                 "util.numpy_support": ("vtk_to_numpy",)})
        sizes = v.vtkCellSizeFilter()
        sizes.SetInputData(cylinder.grid)
        sizes.Update()
        volume = v.vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))
        self.assertTrue(np.all(volume > 0), volume.min())
        listed = ET.parse(self.path("python-example/spin.pvd")).getroot().findall(
            "Collection/DataSet")
        self.assertEqual(len(listed), 5)
        for entry in listed:
            step = load_vtk(os.path.join(self.path("python-example"), entry.get("file")))
            self.assertEqual(step.grid.GetNumberOfCells(), 3 * 24 * 5)

    def test_python_quickstart(self):
        out = self.run_in_dir([sys.executable, os.path.join(ROOT, "examples/python/quickstart.py")])
        self.assertEqual(out, "wrote tetra.vtu and tetra-series.pvd\n")
        result = load_vtk(self.path("tetra.vtu"))
        np.testing.assert_array_equal(result.connectivity(), [0, 1, 2, 3, 1, 2, 3, 4])
        np.testing.assert_array_equal(result.types(), [10, 10])
        self.assertEqual(result.active("point"), {"Scalars": "T", "Vectors": "U"})
        np.testing.assert_array_equal(result.arrays("point")[0][1], [300, 310, 320, 330, 340])
        files = [d.get("file") for d in
                 ET.parse(self.path("tetra-series.pvd")).getroot().findall("Collection/DataSet")]
        self.assertEqual(files, ["tetra-series-%04d-0.vtu" % s for s in range(3)])
        last = load_vtk(self.path(files[-1]))
        np.testing.assert_array_equal(last.arrays("point")[0][1], [310, 320, 330, 340, 350])

    @unittest.skipUnless(os.environ.get("GRIDQUILL_DEMO"), "the demo is not built")
    def test_render_demo_picture(self):
        self.run_in_dir([os.environ["GRIDQUILL_DEMO"]])
        picture = self.path("demo.png")
        # No display and no preloaded sanitizer runtime: the script starts
        # Xvfb itself, as it does for a user on a headless machine.
        env = without(os.environ, "DISPLAY", "LD_PRELOAD", "GRIDQUILL_RENDER_NO_XVFB")
        self.run_in_dir([sys.executable, os.path.join(ROOT, "scripts/render-demo.py"),
                         "--input", self.path("gridquill-demo-output"), "--output", picture,
                         "--size", "480x320"], env)
        v = vtk_support.require({"vtkIOImage": ("vtkPNGReader",),
                                 "util.numpy_support": ("vtk_to_numpy",)})
        vtk_to_numpy = v.vtk_to_numpy
        reader = v.vtkPNGReader()
        reader.SetFileName(picture)
        reader.Update()
        image = reader.GetOutput()
        self.assertEqual(image.GetDimensions()[:2], (480, 320))
        rgb = vtk_to_numpy(image.GetPointData().GetScalars())[:, :3].astype(int)
        drawn = np.any(rgb < 235, axis=1)
        self.assertGreater(drawn.mean(), 0.2, "the block covers a good part of the picture")
        blue = (rgb[:, 2] > 150) & (rgb[:, 0] < 80)
        warm = (rgb[:, 0] > 150) & (rgb[:, 1] > 150) & (rgb[:, 2] < 80)   # yellow
        green = (rgb[:, 1] > 150) & (rgb[:, 0] < 100) & (rgb[:, 2] < 100)
        for name, mask in (("cold blue", blue), ("green", green), ("warm yellow", warm)):
            self.assertGreater(mask.mean(), 0.005, "temperature colours: no %s" % name)


if __name__ == "__main__":
    unittest.main()
