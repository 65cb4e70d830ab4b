# SPDX-License-Identifier: BSD-3-Clause
"""Runs the Python programs of the documentation (docs/python.md,
docs/readers.md) whose marker names this file, each in a scratch directory with the files it reads, and reads back
with VTK what it wrote. Every such block must be one of the cases below,
found by a text only it holds, and every case must find its block, so that
neither a new block nor a removed one goes unnoticed."""

import glob
import os
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

import numpy as np

import gridquill
from readers import ReaderTestCase, load_vtk

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
THIS = "tests/docs/test_python_blocks.py"

# Two hexahedra side by side: 12 points, x = i % 3, y = i // 3 % 2, z = i // 6.
I = np.arange(12)
POINTS = np.column_stack([I % 3, I // 3 % 2, I // 6]).astype(float)
HEXAHEDRA = np.array([[0, 1, 4, 3, 6, 7, 10, 9], [1, 2, 5, 4, 7, 8, 11, 10]])


def marked_blocks():
    """(document, body) of every python block whose marker names this file."""
    return [(document, body) for document in check_docs.documents(ROOT)
            for body in check_docs.blocks_for(check_docs.read(os.path.join(ROOT, document)),
                                              "python", THIS)]


class PythonBlocks(ReaderTestCase):

    def run_block(self, body):
        with open(self.path("block.py"), "w", encoding="utf-8") as f:
            f.write(body)
        child = subprocess.run([sys.executable, "block.py"], cwd=self.dir, capture_output=True,
                               text=True, timeout=240)
        self.assertEqual(child.returncode, 0, child.stdout + child.stderr)
        return child.stdout

    # What each case gives the block before it runs, and checks after.

    def before_records(self):
        pass

    def after_records(self, out):
        result = load_vtk(self.path("twice.vtu"))      # two pieces of one record
        np.testing.assert_array_equal(result.points(),
                                      np.tile([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], (2, 1)))
        np.testing.assert_array_equal(result.connectivity(), [0, 1, 2, 3, 4, 5, 6, 7])
        np.testing.assert_array_equal(result.types(), [10, 10])
        ((name, t, _),) = result.arrays("point")
        self.assertEqual(name, "T")
        np.testing.assert_array_equal(t, [0, 1, 2, 3, 0, 1, 2, 3])

    def before_meshio(self):
        import meshio
        meshio.write(self.path("part.msh"), meshio.Mesh(POINTS, [("hexahedron", HEXAHEDRA)]),
                     file_format="gmsh22", binary=False)

    def after_meshio(self, out):
        result = load_vtk(self.path("part.vtu"))
        np.testing.assert_array_equal(result.points(), POINTS)
        np.testing.assert_array_equal(result.connectivity(), HEXAHEDRA.ravel())
        np.testing.assert_array_equal(result.types(), [12, 12])
        listed = ET.parse(self.path("run.pvd")).getroot().findall("Collection/DataSet")
        self.assertEqual([d.get("timestep") for d in listed], ["0.000000", "0.100000", "0.200000"])
        for step, entry in enumerate(listed):
            result = load_vtk(self.path(entry.get("file")))
            (t,) = [values for name, values, _ in result.arrays("point") if name == "T"]
            np.testing.assert_array_equal(t, 300.0 + 10 * step + POINTS[:, 0])

    def before_vtk_reader(self):
        gridquill.write_vtu(self.path("example.vtu"), POINTS, HEXAHEDRA, 12,
                            point_data={"T": (300.0 + 10.0 * POINTS[:, 0], "scalars")})

    def after_vtk_reader(self, out):
        self.assertEqual(out, "2 (12, 3) [300. 310. 320.]\n")

    def before_read_back(self):
        pass

    def after_read_back(self, out):
        self.assertEqual(out, "1 (4, 3) SCALARS\n[('tetra', array([[0, 1, 2, 3]]))]\n"
                              "0.0 0 heat-0000-0.vtu 300.0\n0.5 0 heat-0001-0.vtu 301.0\n"
                              "1.0 0 heat-0002-0.vtu 302.0\n")
        # What the block read is what VTK reads.
        result = load_vtk(self.path("heat-0002-0.vtu"))
        ((name, t, _),) = result.arrays("point")
        np.testing.assert_array_equal(t, [302.0, 312.0, 322.0, 332.0])

    CASES = (("records", "twice.vtu"), ("meshio", "meshio.read("),
             ("vtk_reader", "vtkXMLUnstructuredGridReader"), ("read_back", "read_vtu("))

    def test_every_block_runs_and_writes_what_it_says(self):
        blocks = marked_blocks()
        found = set()
        for document, body in blocks:
            with self.subTest(document=document, block=body.split("\n", 1)[0]):
                cases = [name for name, text in self.CASES if text in body]
                self.assertEqual(len(cases), 1, "%s: a block of no case, or of several: %s\n%s"
                                 % (document, cases, body))
                found.add(cases[0])
                for name in glob.glob(self.path("*")):
                    os.remove(name)
                getattr(self, "before_" + cases[0])()
                getattr(self, "after_" + cases[0])(self.run_block(body))
        self.assertEqual(found, {name for name, _ in self.CASES},
                         "a case whose block is gone from the docs")


def shown_signature(function):
    """The signature of a function of the package as a page may show it: an
    enumeration's member by its name (gridquill.ByteOrder.LITTLE_ENDIAN as
    ByteOrder.LITTLE_ENDIAN), other defaults as Python writes them."""
    import enum
    import inspect
    parts = []
    for parameter in inspect.signature(function).parameters.values():
        default = parameter.default
        if default is inspect.Parameter.empty:
            parts.append(parameter.name)
        elif isinstance(default, enum.Enum):
            parts.append("%s=%s.%s" % (parameter.name, type(default).__name__, default.name))
        else:
            parts.append("%s=%r" % (parameter.name, default))
    return "%s(%s)" % (function.__name__, ", ".join(parts))


class Signatures(unittest.TestCase):
    """The signatures docs/python.md heads its sections with are the
    package's own, names and defaults as a user types them."""

    SHOWN = ("write_vtu", "TimeSeries")

    def test_each_signature_of_the_page_is_the_package_s(self):
        text = check_docs.read(os.path.join(ROOT, "docs", "python.md"))
        for name in self.SHOWN:
            with self.subTest(function=name):
                shown = re.findall(r"\*\*`(%s\(.*?\))`\*\*" % re.escape(name), text)
                self.assertEqual(shown, [shown_signature(getattr(gridquill, name))],
                                 "docs/python.md's signature of %s" % name)
                if "ByteOrder." in shown[0]:
                    self.assertTrue(hasattr(gridquill, "ByteOrder"))


if __name__ == "__main__":
    unittest.main()
