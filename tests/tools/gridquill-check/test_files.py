# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check finds nothing wrong with good files from any writer: VTK's
XML writer in each of its modes, meshio's writer, and the project's demo and
examples. Files it cannot read (LZ4, LZMA) are reported as such."""
import os
import shutil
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
