# SPDX-License-Identifier: BSD-3-Clause
"""The accepted cases of cases.json, written by the C runner
(GQHL_CASES_RUNNER) and read back by VTK 9.1's XML reader: the counts, the
cell types and point ids, and every field's values and active role are as
the table gives them. Where gridquill-check is built (GRIDQUILL_CHECK), it
finds no error in them either."""

import json
import math
import os
import subprocess
import tempfile
import unittest

import vtk
from vtk.util.numpy_support import vtk_to_numpy

HERE = os.path.dirname(os.path.abspath(__file__))
ROLES = {"scalars": "GetScalars", "vectors": "GetVectors", "normals": "GetNormals",
         "tensors": "GetTensors", "tcoords": "GetTCoords"}


def number(v):
    return {"nan": math.nan, "inf": math.inf, "-inf": -math.inf}.get(v, v)


def same(got, want, text):
    """Values as the file holds them: six decimals in text."""
    want = [number(v) for v in want]
    if len(got) != len(want):
        return False
    for g, w in zip(got, want):
        if math.isnan(w):
            if not math.isnan(g):
                return False
        elif text and not math.isinf(w):
            if abs(g - w) > 5e-7 * max(1.0, abs(w)):
                return False
        elif g != w:
            return False
    return True


class ReadBack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(HERE, "cases.json"), encoding="utf-8") as f:
            cls.cases = [c for c in json.load(f)["cases"] if c["expect"]["verdict"] == "accepted"]
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([os.environ["GQHL_CASES_RUNNER"], "--gtest_filter=Cases.Accepted*"],
                       env=dict(os.environ, GQHL_CASES_OUT=cls.dir.name), check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_vtk_reads_every_accepted_case_as_the_table_gives_it(self):
        self.assertTrue(self.cases)
        for case in self.cases:
            with self.subTest(case=case["name"]):
                self.check(case)

    def test_gridquill_check_finds_no_error_in_them(self):
        checker = os.environ.get("GRIDQUILL_CHECK")
        if not checker:
            self.skipTest("gridquill-check is not built")
        files = [os.path.join(self.dir.name, c["name"] + ".vtu") for c in self.cases]
        run = subprocess.run([checker] + files, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def check(self, case):
        reader = vtk.vtkXMLUnstructuredGridReader()
        reader.SetFileName(os.path.join(self.dir.name, case["name"] + ".vtu"))
        reader.Update()
        self.assertEqual(reader.GetErrorCode(), 0)
        grid = reader.GetOutput()
        meshes = case["meshes"]
        text = case["format"] == "text"
        self.assertEqual(grid.GetNumberOfPoints(), sum(m["nrPoints"] for m in meshes))
        self.assertEqual(grid.GetNumberOfCells(), sum(m["nrCells"] for m in meshes))
        # The pieces follow each other: ids of later pieces move up.
        types, ids, base = [], [], 0
        for m in meshes:
            types += m["types"]["values"]
            ids += [base + i for i in m["connectivity"]["values"]]
            base += m["nrPoints"]
        self.assertEqual([grid.GetCellType(i) for i in range(grid.GetNumberOfCells())], types)
        got_ids = []
        for i in range(grid.GetNumberOfCells()):
            cell = grid.GetCell(i).GetPointIds()
            got_ids += [cell.GetId(k) for k in range(cell.GetNumberOfIds())]
        self.assertEqual(got_ids, ids)
        points = list(vtk_to_numpy(grid.GetPoints().GetData()).ravel())
        self.assertTrue(same(points, sum((m["points"]["values"] for m in meshes), []), text))
        for section, data in (("pointFields", grid.GetPointData()), ("cellFields", grid.GetCellData())):
            for k, field in enumerate(meshes[0].get(section, [])):
                array = data.GetAbstractArray(k)
                self.assertEqual(array.GetName(), field["name"])
                self.assertEqual(array.GetNumberOfComponents(), field.get("components", 1))
                values = sum((m[section][k]["values"] for m in meshes), [])
                self.assertTrue(same(list(vtk_to_numpy(array).ravel()), values, text),
                                field["name"])
                role = field.get("role", "none")
                if role != "none":
                    active = getattr(data, ROLES[role])()
                    self.assertIsNotNone(active, role)
                    self.assertEqual(active.GetName(), field["name"])


if __name__ == "__main__":
    unittest.main()
