# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check finds nothing wrong with good files from any writer: VTK's
XML writer in each of its modes, meshio's writer, and the project's demo and
examples. Files it cannot read (LZ4, LZMA) are reported as such."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from checker import assert_clean, run_check
import peer_files

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))


class Files(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-check-files-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def test_other_writers(self):
        files = peer_files.write_all(self.dir)
        self.assertEqual(len(files), 58)
        for name, expected in files:
            with self.subTest(name):
                status, lines = run_check(["--strict", name], cwd=self.dir)
                if expected == "clean":
                    self.assertEqual((status, lines),
                                     (0, ["gridquill-check: 1 file checked, 0 errors, 0 warnings"]))
                else:
                    self.assertEqual(status, 2, lines)
                    self.assertRegex(lines[0], r"^%s: cannot read: compressor "
                                     r'"vtk(LZ4|LZMA)DataCompressor"' % name)

    def test_fault_found_in_every_encoding(self):
        # VTK's writer writes what its grid holds, also a point id past the
        # points: every mode, header and byte order must show it alike.
        files = peer_files.write_modes(self.dir, peer_files.mesh(bad_id=99), "bad",
                                       ("none", "zlib"))
        self.assertEqual(len(files), 28)
        for name, _ in files:
            with self.subTest(name):
                self.assertEqual(run_check([name], cwd=self.dir), (1, [
                    name + ': error: piece 0, Cells, array "connectivity", index 3: point id 99 '
                    'is outside 0..8 (NumberOfPoints 9); 1 id in all',
                    "gridquill-check: 1 file checked, 1 error, 0 warnings"]))

    def test_faults_in_compressed_and_base64_data(self):
        grid = peer_files.mesh()
        raw, binary = self.path("raw.vtu"), self.path("binary.vtu")
        peer_files.write(grid, raw, "raw", "zlib", 64, "little")
        peer_files.write(grid, binary, "binary", "zlib", 32, "little")
        with open(raw, "rb") as f:
            raw_data = f.read()
        with open(binary, "rb") as f:
            binary_data = f.read()
        # The connectivity's header in the raw block: 1 block, its size, the
        # last block's size, the compressed size (UInt64 each).
        tag = raw_data.index(b'Name="connectivity"')
        offset = int(re.search(rb'offset="(\d+)"', raw_data[tag:]).group(1))
        at = raw_data.index(b"_", raw_data.index(b'encoding="raw">')) + 1 + offset
        blocks, size, last, compressed = struct.unpack_from("<4Q", raw_data, at)
        self.assertEqual((blocks, last), (1, 8 * 18))
        cases = [
            ("a block larger than zlib makes",
             raw_data[:at + 8] + struct.pack("<2Q", 10 ** 9, 10 ** 9 - 1) + raw_data[at + 24:],
             'the compression header promises more bytes (1 blocks of 1000000000, the last of '
             '999999999) than %d compressed bytes inflate to' % compressed),
            ("a last block larger than the blocks",
             raw_data[:at + 16] + struct.pack("<Q", size + 1) + raw_data[at + 24:],
             'the compression header gives blocks of %d bytes and a last block of %d'
             % (size, size + 1)),
            ("compressed bytes that are no zlib stream",
             raw_data[:at + 32] + b"\0\0" + raw_data[at + 34:],
             'compressed block 0 does not inflate to 144 bytes (zlib: data error)'),
        ]
        text_at = binary_data.index(b">", binary_data.index(b'Name="connectivity"')) + 1
        cases.append(("a byte that is no base64",
                      binary_data[:text_at] + b"*" + binary_data[text_at + 1:],
                      "the compression header cannot be read: '*' is no base64 character"))
        for what, data, message in cases:
            with self.subTest(what):
                with open(self.path("m.vtu"), "wb") as f:
                    f.write(data)
                self.assertEqual(run_check(["m.vtu"], cwd=self.dir), (1, [
                    'm.vtu: error: piece 0, Cells, array "connectivity": ' + message,
                    "gridquill-check: 1 file checked, 1 error, 0 warnings"]))

    def test_collection_of_other_writers(self):
        files = [name for name, expected in peer_files.write_all(self.dir) if expected == "clean"]
        peer_files.write_collection(self.path("all.pvd"), files)
        lines = assert_clean(self, [self.path("all.pvd")])
        self.assertEqual(lines, ["gridquill-check: %d files checked, 0 errors, 0 warnings"
                                 % (len(files) + 1)])

    def run_program(self, command):
        child = subprocess.run(command, cwd=self.dir, capture_output=True, text=True, timeout=240)
        self.assertEqual(child.returncode, 0, child.stdout + child.stderr)

    @unittest.skipUnless(os.environ.get("GRIDQUILL_DEMO"), "the demo is not built")
    def test_demo(self):
        self.run_program([os.environ["GRIDQUILL_DEMO"]])
        out = self.path("gridquill-demo-output")
        lines = assert_clean(self, [os.path.join(out, "block-text.vtu"),
                                    os.path.join(out, "block-appended.vtu"),
                                    os.path.join(out, "series.pvd")])
        self.assertEqual(lines[-1], "gridquill-check: 8 files checked, 0 errors, 0 warnings")

    def test_examples(self):
        self.run_program([os.environ["GRIDQUILL_README_EXAMPLE"]])
        self.run_program([sys.executable, os.path.join(ROOT, "examples/python/write_mesh.py")])
        self.run_program([sys.executable, os.path.join(ROOT, "examples/python/quickstart.py")])
        assert_clean(self, [self.path("example.vtu"), self.path("tetra.vtu"),
                            self.path("tetra-series.pvd"),
                            self.path("python-example", "cylinder.vtu"),
                            self.path("python-example", "spin.pvd")])


if __name__ == "__main__":
    unittest.main()
