# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check on hostile files and surroundings: inputs that crashed it,
files that never end or block, headers that claim gigabytes, pipes kept
working but bounded, and --stale over the temporaries of killed writes."""
import binascii
import gzip
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from checker import CHECK, run_check

SUMMARY_UNREAD = "gridquill-check: %d file%s checked, 0 errors, 0 warnings, %d file%s not read"
DEVICE = "cannot read: is a device; gridquill-check reads regular files, pipes and FIFOs"
SILENT_FIFO = ("cannot read: nothing came from the FIFO within 0.2 s: no process writes to it "
               "(the wait of --fifo-wait)")

# One tetrahedron in text: a file without any problem.
GOOD = (b'<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian" '
        b'header_type="UInt64">\n<UnstructuredGrid>\n'
        b'<Piece NumberOfPoints="4" NumberOfCells="1">\n<Points>\n'
        b'<DataArray type="Float64" NumberOfComponents="3" format="ascii">'
        b'0 0 0 1 0 0 0 1 0 0 0 1</DataArray>\n</Points>\n<Cells>\n'
        b'<DataArray type="Int64" Name="connectivity" format="ascii">0 1 2 3</DataArray>\n'
        b'<DataArray type="Int64" Name="offsets" format="ascii">4</DataArray>\n'
        b'<DataArray type="UInt8" Name="types" format="ascii">10</DataArray>\n'
        b'</Cells>\n</Piece>\n</UnstructuredGrid>\n</VTKFile>\n')
CLEAN = "gridquill-check: 1 file checked, 0 errors, 0 warnings"


def sanitized():
    """Whether the checker runs under a sanitizer, whose shadow memory needs
    more address space than a limit in these tests leaves."""
    if "san" in os.environ.get("LD_PRELOAD", ""):
        return True
    if not CHECK or not shutil.which("ldd"):
        return False
    linked = subprocess.run(["ldd", CHECK], capture_output=True, text=True).stdout
    return re.search(r"lib[almt]san", linked) is not None


def compressed_grid(points_block, arrays_at_zero=1, base64=False):
    """A grid of appended data, zlib-compressed when the header has more
    than one word: `points_block` is (header words, bytes) of the one block
    that all point arrays read, at offset 0; raw, or base64 encoded."""
    words, data = points_block
    block = struct.pack("<%dQ" % len(words), *words) + data
    if base64:
        block = binascii.b2a_base64(block, newline=False)
    arrays = "".join(
        '<DataArray type="Float64" Name="a%d" NumberOfComponents="3" format="appended" '
        'offset="0"/>\n' % i for i in range(arrays_at_zero - 1))
    return (('<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian" '
             'header_type="UInt64"%s>\n<UnstructuredGrid>\n'
             '<Piece NumberOfPoints="%d" NumberOfCells="0">\n<PointData>\n%s</PointData>\n'
             '<Points>\n<DataArray type="Float64" NumberOfComponents="3" format="appended" '
             'offset="0"/>\n</Points>\n</Piece>\n</UnstructuredGrid>\n'
             '<AppendedData encoding="%s">\n_'
             % (' compressor="vtkZLibDataCompressor"' if len(words) > 1 else "",
                words[-3 if len(words) > 1 else 0] // 24, arrays,
                "base64" if base64 else "raw")).encode()
            + block + b"\n</AppendedData>\n</VTKFile>\n")


class Hostile(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-check-hostile-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return name

    def fifo(self, name):
        os.mkfifo(self.path(name))
        return name

    def test_inputs_that_crashed(self):
        # Each crashed the checker (SIGSEGV, stack overflow) before.
        deep = 300000
        cases = [
            ("two entries without timestep", "two.pvd",
             b'<VTKFile type="Collection"><Collection><DataSet file="a.vtu"/>'
             b'<DataSet file="a.vtu"/></Collection></VTKFile>', 1,
             ['two.pvd: error: Collection, index 0: file "a.vtu" is missing (looked for a.vtu)',
              'two.pvd: warning: Collection, index 1: no timestep and part "0" are those of '
              'DataSet 0; ParaView 5.11 shows both files at that time, one over the other',
              'two.pvd: error: Collection, index 1: file "a.vtu" is missing (looked for a.vtu)',
              "gridquill-check: 1 file checked, 2 errors, 1 warning"]),
            ("300,000 nested elements", "deep.vtu", b"<a>" * deep + b"</a>" * deep, 1,
             ["deep.vtu: error: the root element is <a>; VTK files have <VTKFile>",
              "gridquill-check: 1 file checked, 1 error, 0 warnings"]),
            ("300,000 nested elements up to appended data", "deep-appended.vtu",
             b'<VTKFile type="UnstructuredGrid">' + b"<b>" * deep +
             b'<AppendedData encoding="raw">_', 1,
             ['deep-appended.vtu: error: <VTKFile type="UnstructuredGrid"> has no '
              '<UnstructuredGrid>',
              "gridquill-check: 1 file checked, 1 error, 0 warnings"]),
        ]
        for what, name, data, status, lines in cases:
            with self.subTest(what):
                self.write(name, data)
                self.assertEqual(run_check([name], cwd=self.dir), (status, lines))

    def test_files_that_are_not_read(self):
        # Files that never end, block, have effects when read or are no
        # files: each one line and exit 2, named alone or listed in a .pvd.
        self.fifo("silent.vtu")
        os.mkdir(self.path("dir.vtu"))
        unread = [("/dev/zero", DEVICE), ("/dev/urandom", DEVICE), ("/dev/null", DEVICE),
                  ("/proc/self/mem", "cannot read: is a file of the kernel (/proc, /sys), "
                                     "not of a disk"),
                  ("dir.vtu", "cannot read: is a directory"),
                  ("silent.vtu", SILENT_FIFO)]
        for name, reason in unread:
            with self.subTest(name):
                self.assertEqual(run_check(["--fifo-wait", "0.2", name], cwd=self.dir), (2, [
                    "%s: %s" % (name, reason), SUMMARY_UNREAD % (0, "s", 1, "")]))
        listed = [name for name, _ in unread if name != "dir.vtu"]
        self.write("all.pvd", b'<VTKFile type="Collection"><Collection>' + b"".join(
            b'<DataSet timestep="%d" file="%s"/>' % (i, name.encode())
            for i, name in enumerate(listed)) + b"</Collection></VTKFile>")
        status, lines = run_check(["--fifo-wait", "0.2", "all.pvd"], cwd=self.dir)
        self.assertEqual((status, lines), (2, [
            "%s: %s" % (name, reason) for name, reason in unread if name != "dir.vtu"
        ] + [SUMMARY_UNREAD % (1, "", len(listed), "s")]))

    def test_pipes_and_fifos_are_read_bounded(self):
        name = self.write("good.vtu", GOOD)
        with gzip.open(self.path("good.vtu.gz"), "wb") as f:
            f.write(GOOD)
        # /dev/stdin as a pipe, and a pipe made by the shell.
        child = subprocess.run([CHECK, "/dev/stdin"], input=GOOD, capture_output=True,
                               timeout=60)
        self.assertEqual((child.returncode, child.stdout.decode().splitlines()),
                         (0, [CLEAN]))
        if shutil.which("bash") and shutil.which("zcat"):
            child = subprocess.run(["bash", "-c", '"$0" <(zcat good.vtu.gz)', CHECK],
                                   cwd=self.dir, capture_output=True, text=True, timeout=60)
            self.assertEqual((child.returncode, child.stdout.splitlines()), (0, [CLEAN]))
        # More than the limit from a pipe is given up.
        child = subprocess.run([CHECK, "--pipe-limit", "1K", "/dev/stdin"],
                               input=GOOD + b" " * 1024, capture_output=True, timeout=60)
        self.assertEqual((child.returncode, child.stdout.decode().splitlines()), (2, [
            "/dev/stdin: cannot read: more than 1024 bytes come from the pipe "
            "(the limit of --pipe-limit)", SUMMARY_UNREAD % (0, "s", 1, "")]))
        # A FIFO whose writer comes within the wait is read as a pipe.
        fifo = self.path(self.fifo("late.vtu"))

        def writer():
            time.sleep(0.1)
            with open(fifo, "wb") as f:
                f.write(GOOD[:100])
                f.flush()
                time.sleep(0.1)
                f.write(GOOD[100:])

        thread = threading.Thread(target=writer)
        thread.start()
        try:
            self.assertEqual(run_check(["--fifo-wait", "30", "late.vtu"], cwd=self.dir),
                             (0, [CLEAN]))
        finally:
            thread.join()
        self.assertEqual(run_check([name], cwd=self.dir), (0, [CLEAN]))

    def test_start_is_checked_first(self):
        # A sparse terabyte of zeros: byte 0 is no XML, and nothing after it
        # is read (a search through it all would take hours).
        try:
            with open(self.path("zeros.vtu"), "wb") as f:
                f.truncate(1 << 40)
        except OSError as e:
            self.skipTest("no sparse file of 1 TiB here: %s" % e)
        self.assertEqual(run_check(["zeros.vtu"], cwd=self.dir), (1, [
            "zeros.vtu: error: not well-formed XML: line 1, column 1: not well-formed "
            "(invalid token)", "gridquill-check: 1 file checked, 1 error, 0 warnings"]))

    @unittest.skipIf(sanitized(), "sanitizers need more address space than the limit leaves")
    def test_memory_follows_the_data_not_the_headers(self):
        # Under a limit of 1 GiB of address space: one block whose header
        # claims 5 GB of 5 MiB that are no zlib stream, and 40 arrays at the
        # offset of one block that inflates to 192 MiB, or of 32 MiB of
        # base64 data.
        limit = 1 << 30
        broken = os.urandom(5 << 20)
        claimed = 5 * 10 ** 9 // 24 * 24
        self.write("claims.vtu", compressed_grid(([1, claimed, claimed, len(broken)], broken)))
        raw = 192 << 20
        packed = zlib.compress(b"\0" * raw, 1)
        self.write("shared.vtu", compressed_grid(([1, raw, raw, len(packed)], packed), 40))
        text = 32 << 20
        self.write("shared-base64.vtu", compressed_grid(([text], b"\0" * text), 40, True))

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        def run(name):
            child = subprocess.run([CHECK, name], cwd=self.dir, capture_output=True, text=True,
                                   timeout=120, preexec_fn=limited)
            return child.returncode, child.stdout.splitlines()

        status, lines = run("claims.vtu")
        self.assertEqual(status, 1, lines)
        self.assertEqual(lines[0], 'claims.vtu: error: piece 0, Points, array "points": compressed '
                         'block 0 does not inflate to %d bytes (zlib: data error)' % claimed)
        for name in "shared.vtu", "shared-base64.vtu":
            with self.subTest(name):
                status, lines = run(name)
                self.assertEqual(status, 1, lines)
                self.assertNotIn("cannot read", "\n".join(lines))
                # Each array after the first overlaps the first.
                overlaps = [line for line in lines if "overlap those of piece 0" in line]
                self.assertEqual(len(overlaps), 39, lines)


class Stale(unittest.TestCase):
    """--stale lists the temporaries of writers that are gone, and removes
    those older than asked."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-check-stale-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def make(self, name, size=0, age=0):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(b"x" * size)
        then = time.time() - age
        os.utime(path, (then, then))
        return path

    def test_lists_and_removes_stale_temporaries(self):
        gone = subprocess.Popen(["true"])
        gone.wait()
        dead, alive = "%x" % gone.pid, "%x" % os.getpid()
        old = self.make(".old.vtu.%s-0.gridquill-tmp" % dead, 10, age=3600)
        young = self.make(".young.vtu.%s-1.gridquill-tmp" % dead, 3)
        running = self.make(".run.vtu.%s-2.gridquill-tmp" % alive, 5, age=3600)
        others = [self.make("old.vtu", 7, age=3600),
                  self.make(".old.vtu.zz-1.gridquill-tmp", 7, age=3600),
                  self.make(".old.vtu.%s-1.gridquill-tmp.bak" % dead, 7, age=3600)]
        os.mkdir(os.path.join(self.dir, ".dir.vtu.%s-3.gridquill-tmp" % dead))
        line = r"^%s: process %d is gone; %d bytes, \d+ s old%s$"

        def expect(args, removed_old, summary):
            status, lines = run_check(["--stale", self.dir] + args)
            self.assertEqual(status, 0, lines)
            self.assertEqual(len(lines), 3, lines)
            self.assertRegex(lines[0], line % (re.escape(old), gone.pid, 10,
                                               "; removed" if removed_old else ""))
            self.assertRegex(lines[1], line % (re.escape(young), gone.pid, 3, ""))
            self.assertEqual(lines[2], summary)

        expect([], False, "gridquill-check: 2 stale temporaries (13 bytes) in " + self.dir)
        expect(["--remove-older-than", "600"], True,
               "gridquill-check: 2 stale temporaries (13 bytes) in %s, 1 removed" % self.dir)
        self.assertEqual([os.path.exists(p) for p in [old, young, running] + others],
                         [False, True, True, True, True, True])

    def test_temporary_of_a_killed_write(self):
        # A writer killed with SIGKILL in the middle of a write of 384 MB
        # through the library leaves its temporary: --stale finds it by the
        # name the library gave it, and removes it.
        writer = ("import sys\nimport numpy as np\nimport gridquill as gq\n"
                  "n = 16000000\n"
                  "arrays = [gq.DataArray.appended(np.zeros((n, 3)), 'p', components=3),\n"
                  "          gq.DataArray.appended(np.zeros(1, np.int64), 'c'),\n"
                  "          gq.DataArray.appended(np.ones(1, np.int64), 'o'),\n"
                  "          gq.DataArray.appended(np.ones(1, np.uint8), 't')]\n"
                  "piece = gq.Piece(n, 1, *arrays)\n"
                  "print('ready', flush=True)\n"
                  "gq.write_vtu_file(sys.argv[1], [piece])\n")
        target = os.path.join(self.dir, "big.vtu")
        for _ in range(5):
            child = subprocess.Popen([sys.executable, "-c", writer, target],
                                     stdout=subprocess.PIPE)
            self.assertEqual(child.stdout.readline(), b"ready\n")
            temporaries = []
            while child.poll() is None and not temporaries:
                temporaries = [n for n in os.listdir(self.dir) if n.endswith(".gridquill-tmp")]
                time.sleep(0.001)
            if temporaries:
                child.kill()
            child.wait()
            child.stdout.close()
            if temporaries and not os.path.exists(target):
                break
            if os.path.exists(target):
                os.remove(target)
        else:
            self.fail("no write was caught in the middle")
        self.assertEqual(len(temporaries), 1, temporaries)
        path = os.path.join(self.dir, temporaries[0])
        self.assertTrue(temporaries[0].startswith(".big.vtu.%x-" % child.pid), temporaries)
        status, lines = run_check(["--stale", self.dir, "--remove-older-than", "0"])
        self.assertEqual(status, 0, lines)
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^%s: process %d is gone; \d+ bytes, \d+ s old; removed$"
                         % (re.escape(path), child.pid))
        self.assertEqual(os.listdir(self.dir), [])

    def test_command_line_errors(self):
        cases = [["--stale", os.path.join(self.dir, "none")],
                 ["--stale", self.dir, "file.vtu"],
                 ["--remove-older-than", "5", "file.vtu"],
                 ["--stale", self.dir, "--remove-older-than", "-1"],
                 ["--pipe-limit", "12X", "file.vtu"],
                 ["--stale"]]
        for args in cases:
            with self.subTest(args):
                status, lines = run_check(args)
                self.assertEqual(status, 2, lines)


if __name__ == "__main__":
    unittest.main()
