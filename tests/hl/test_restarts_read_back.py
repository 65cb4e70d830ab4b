# SPDX-License-Identifier: BSD-3-Clause
"""The collections of restarts.json that a resumed series leaves (after the
resume and after close; the C runner proves the library writes exactly
these bytes) parsed by VTK's own XML parser, the one its collection reader
reads with: each lists exactly the table's (time, part, file) entries. The
.pvd holds times with six decimals, so a time reads back as its six-decimal
text."""

import json
import os
import tempfile
import unittest

import numpy as np
from vtkmodules.vtkCommonCore import reference
from vtkmodules.vtkIOXMLParser import vtkXMLDataParser

HERE = os.path.dirname(os.path.abspath(__file__))


def listed_by_vtk(path):
    parser = vtkXMLDataParser()
    parser.SetFileName(path)
    if parser.Parse() != 1:
        raise AssertionError("VTK cannot parse " + path)
    root = parser.GetRootElement()
    if (root.GetName(), root.GetAttribute("type")) != ("VTKFile", "Collection"):
        raise AssertionError("not a collection: " + path)
    collection = root.FindNestedElementWithName("Collection")
    entries = []
    for i in range(collection.GetNumberOfNestedElements()):
        entry = collection.GetNestedElement(i)
        time, part = reference(0.0), reference(0)
        if entry.GetName() != "DataSet" or entry.GetScalarAttribute("timestep", time) != 1:
            raise AssertionError("entry %d of %s" % (i, path))
        if entry.GetAttribute("part") is not None:
            entry.GetScalarAttribute("part", part)
        entries.append((np.float32(time.get()), part.get(), entry.GetAttribute("file")))
    return entries


def as_printed(entries):
    return [(np.float32(float("%f" % np.float32(t))), p, f) for t, p, f in entries]


class RestartsReadBack(unittest.TestCase):
    def test_vtk_lists_exactly_the_expected_entries(self):
        with open(os.path.join(HERE, "restarts.json"), encoding="utf-8") as f:
            cases = [c for c in json.load(f)["restarts"] if c["expect"]["verdict"] == "resumed"]
        self.assertTrue(cases)
        with tempfile.TemporaryDirectory() as tmp:
            for case in cases:
                expect = case["expect"]
                for when, key, entries in (("resume", "pvdAfterResume", expect["entries"]),
                                           ("close", "pvdAfterClose",
                                            expect["entriesAfterClose"])):
                    if expect[key] is None or (when == "resume" and expect[key] == case["pvd"]
                                               and not entries):
                        continue  # no .pvd yet, or the old one left as it was
                    with self.subTest(case=case["name"], after=when):
                        path = os.path.join(tmp, "%s-%s.pvd" % (case["name"], when))
                        with open(path, "w", encoding="utf-8", newline="") as out:
                            out.write(expect[key])
                        self.assertEqual(listed_by_vtk(path), as_printed(entries))


if __name__ == "__main__":
    unittest.main()
