# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check on files large enough that its scans run on helper
threads: a fault in any slice of any large array is reported as a scan on
one thread reports it, in either byte order."""
import os
import shutil
import tempfile
import unittest

import numpy as np

from checker import run_check

N = 700000  # vertices: every large pass is split into slices


def grid(path, order, points, ids, ends, kinds):
    """An appended file of one piece of N vertex cells, written by hand."""
    arrays = [("Float64", "points", 3, points), ("Int64", "connectivity", 1, ids),
              ("Int64", "offsets", 1, ends), ("UInt8", "types", 1, kinds)]
    sign = "<" if order == "LittleEndian" else ">"
    blocks, offset, headers = [], 0, []
    for kind, name, components, values in arrays:
        data = values.astype(values.dtype.newbyteorder(sign)).tobytes()
        headers.append('<DataArray type="%s" Name="%s" NumberOfComponents="%d" '
                       'format="appended" offset="%d"/>' % (kind, name, components, offset))
        block = np.array([len(data)], np.dtype(np.uint64).newbyteorder(sign)).tobytes() + data
        blocks.append(block)
        offset += len(block)
    text = ('<VTKFile type="UnstructuredGrid" version="1.0" byte_order="%s" '
            'header_type="UInt64">\n<UnstructuredGrid>\n'
            '<Piece NumberOfPoints="%d" NumberOfCells="%d">\n<Points>\n%s\n</Points>\n'
            '<Cells>\n%s\n</Cells>\n</Piece>\n</UnstructuredGrid>\n'
            '<AppendedData encoding="raw">\n_' % (order, N, N, headers[0], "\n".join(headers[1:])))
    with open(path, "wb") as f:
        f.write(text.encode() + b"".join(blocks) + b"\n</AppendedData>\n</VTKFile>\n")


class LargeFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-check-large-")
        self.addCleanup(shutil.rmtree, self.dir)

    def test_faults_in_late_slices_of_every_pass(self):
        points = np.full((N, 3), 0.5)
        ids = np.arange(N, dtype=np.int64)
        ends = np.arange(1, N + 1, dtype=np.int64)
        kinds = np.ones(N, np.uint8)
        points[N - 5, 1] = np.nan
        ids[N - 3] = N + 7
        ids[123] = -1
        ends[500000] = ends[499999] - 1
        kinds[600001] = 42
        kinds[650000] = 99
        expected = [
            'error: piece 0, Points, array "points", index 699995: coordinate nan (1 value not '
            'finite); ParaView 5.11 then shows nothing or wrong cells',
            'error: piece 0, Cells, array "connectivity", index 123: point id -1 is outside '
            '0..699999 (NumberOfPoints 700000); 2 ids in all',
            'error: piece 0, Cells, array "offsets", index 500000: offset 499999 is below the '
            'one before it (500000); offsets are where each cell ends; 1 offset out of order',
            'error: piece 0, Cells, array "types", index 650000: cell type 99 is no VTK cell '
            'type; 1 cell in all',
            'error: piece 0, Cells, array "types", index 600001: a polyhedron (type 42) without '
            'faces and faceoffsets arrays; 1 cell in all; ParaView 5.11 crashes on it (Shrink), '
            'VTK 9.1 reads it without faces',
        ]
        for order in ("LittleEndian", "BigEndian"):
            with self.subTest(order):
                path = os.path.join(self.dir, order + ".vtu")
                grid(path, order, points, ids, ends, kinds)
                code, lines = run_check([path])
                self.assertEqual(code, 1, lines)
                self.assertEqual([line[len(path) + 2:] for line in lines[:-1]], expected)
                self.assertEqual(lines[-1], "gridquill-check: 1 file checked, 5 errors, 0 warnings")


if __name__ == "__main__":
    unittest.main()
