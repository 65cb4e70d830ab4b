"""A time series of several steps and several parts: the .pvd is parsed with
a real XML parser (xml.etree, over expat) and every file it lists is loaded
with VTK's reader and compared with what was written for its step and part.
(This VTK build has no collection reader in Python.)"""

import os
import unittest
import xml.etree.ElementTree as ET

import numpy as np

import gridquill as gq
from readers import Field, Mesh, ReaderTestCase, gridquill_check, load_vtk

# Times as the host holds them; the file keeps a 32-bit float with six
# decimals, so 1e-7 is listed as 0.000000.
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
                want = [(float(np.float32(t)), p, "data/flow-%03d-%d.vtu" % (s, p))
                        for s, t in enumerate(TIMES) for p in PARTS]
                for (time, part, name), (want_time, want_part, want_name) in zip(listed, want):
                    self.assertLessEqual(abs(time - want_time), 5e-7 + 1e-7 * want_time, name)
                    self.assertEqual((part, name), (want_part, want_name))
                self.assertEqual(len(listed), len(want))
                self.assertEqual(listed[3][0], 0.0, "1e-7 keeps no digit in six decimals")
                for time, part, name in listed:
                    result = load_vtk(os.path.join(self.dir, name))
                    mesh, temperature = expected[name]
                    self.assertGrid(result, mesh, exact_points=appended)
                    self.assertFields(result, "point", [temperature])
                    self.assertEqual(result.active("point"), {"Scalars": "T"})


if __name__ == "__main__":
    unittest.main()
