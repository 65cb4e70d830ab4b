# SPDX-License-Identifier: BSD-3-Clause
"""A time series of several steps and several parts: the .pvd is parsed with
a real XML parser (xml.etree, over expat) and every file it lists is loaded
with VTK's reader and compared with what was written for its step and part.
(This VTK build has no collection reader in Python.) A collection whose
times six decimals would merge is parsed with VTK's own XML parser, which
is what its collection reader reads the times with."""

import os
import unittest
import xml.etree.ElementTree as ET

import numpy as np
from vtkmodules.vtkCommonCore import reference
from vtkmodules.vtkIOXMLParser import vtkXMLDataParser

import gridquill as gq
from readers import Field, Mesh, ReaderTestCase, gridquill_check, load_vtk

# Times as the host holds them; the file keeps 32-bit floats. Six decimals
# would list 0 and 1e-7 alike, so this series is written in the exact form.
TIMES = [0.0, 1e-7, 0.1, 0.25, 1.5, 1234.5678]
PARTS = [0, 1, 2]


class TimeSeries(ReaderTestCase):

    def write_series(self, appended, byte_order):
        os.mkdir(self.path("data"))
        expected, items = {}, []
        for step, time in enumerate(TIMES):
            for part in PARTS:
                mesh = Mesh(shift=2.0 * part, seed=10 * step + part)
                temperature = Field("T", np.full(mesh.nr_points, 10.0 * step + part),
                                    gq.Attribute.SCALARS, appended)
                name = "data/flow-%03d-%d.vtu" % (step, part)
                gq.write_vtu_file(self.path(name),
                                  mesh.piece(self.records, [temperature], appended=appended),
                                  byte_order)
                expected[name] = (mesh, temperature)
                items.append(gq.PvdItem(time, part, name))
        self.records.extend(items)
        gq.write_pvd_file(self.path("flow.pvd"), items, byte_order)
        return expected

    def test_every_listed_file_loads(self):
        for appended, order in ((False, gq.ByteOrder.LITTLE_ENDIAN),
                                (True, gq.ByteOrder.LITTLE_ENDIAN),
                                (True, gq.ByteOrder.BIG_ENDIAN)):
            with self.subTest(appended=appended, byte_order=order.name):
                self.setUp()
                expected = self.write_series(appended, order)
                gridquill_check(self.path("flow.pvd"))
                root = ET.parse(self.path("flow.pvd")).getroot()
                self.assertEqual(root.tag, "VTKFile")
                self.assertEqual(root.attrib, {
                    "type": "Collection", "version": "1.0",
                    "byte_order": "BigEndian" if order else "LittleEndian",
                    "header_type": "UInt64"})
                (collection,) = list(root)
                self.assertEqual(collection.tag, "Collection")
                entries = list(collection)
                self.assertEqual([e.tag for e in entries], ["DataSet"] * len(TIMES) * len(PARTS))
                listed = []
                for entry in entries:
                    self.assertEqual(list(entry.attrib), ["timestep", "part", "file"])
                    listed.append((float(entry.get("timestep")), int(entry.get("part")),
                                   entry.get("file")))
                want = [(np.float32(t), p, "data/flow-%03d-%d.vtu" % (s, p))
                        for s, t in enumerate(TIMES) for p in PARTS]
                self.assertEqual([(np.float32(t), p, n) for t, p, n in listed], want)
                self.assertEqual(entries[3].get("timestep"), "1e-07")
                for time, part, name in listed:
                    result = load_vtk(os.path.join(self.dir, name))
                    mesh, temperature = expected[name]
                    self.assertGrid(result, mesh, exact_points=appended)
                    self.assertFields(result, "point", [temperature])
                    self.assertEqual(result.active("point"), {"Scalars": "T"})


class ExactTimes(ReaderTestCase):
    """Times a microsecond apart and finer, with parts sharing their step,
    as VTK's XML parser reads them back."""

    TIMES = [0.0, 1e-7, 2e-7, 3e-7, 0.25, float(np.nextafter(np.float32(0.5), np.float32(1))),
             0.5, 6e-45, -1e-7, 16777216.0, 3.4028234663852886e38]

    def test_every_time_reads_back_as_its_float(self):
        items = [gq.PvdItem(t, part, "step-%d.vtu" % step)
                 for step, t in enumerate(self.TIMES) for part in (0, 1)]
        self.records.extend(items)
        gq.write_pvd_file(self.path("fine.pvd"), items)
        parser = vtkXMLDataParser()
        parser.SetFileName(self.path("fine.pvd"))
        self.assertEqual(parser.Parse(), 1)
        root = parser.GetRootElement()
        self.assertEqual((root.GetName(), root.GetAttribute("type")), ("VTKFile", "Collection"))
        collection = root.GetNestedElement(0)
        self.assertEqual(collection.GetNumberOfNestedElements(), len(items))
        texts = []
        for i, item in enumerate(items):
            entry = collection.GetNestedElement(i)
            value = reference(0.0)
            self.assertEqual(entry.GetScalarAttribute("timestep", value), 1)
            self.assertEqual(np.float32(value.get()), np.float32(item.timestep),
                             entry.GetAttribute("timestep"))
            self.assertEqual(entry.GetAttribute("file"), "step-%d.vtu" % (i // 2))
            texts.append(entry.GetAttribute("timestep"))
        self.assertEqual(texts[::2], ["0", "1e-07", "2e-07", "3e-07", "0.25", "0.50000006", "0.5",
                                      "6e-45", "-1e-07", "16777216", "3.4028235e+38"])
        self.assertEqual(texts[::2], texts[1::2], "the parts of a step share its text")


if __name__ == "__main__":
    unittest.main()
