# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check's note on an expat that defers reparsing, which it
detects by the switch's name: with the stand-in switch preloaded, an
appended file over 4 KB gets the note once; a smaller one, a text one, or
a run without the switch gets none. And gridquill-paraview starts the
program it is given with the preload library."""
import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import gridquill as gq

CHECK = os.environ.get("GRIDQUILL_CHECK", "")
NOTE = ("gridquill-check: note: this machine's expat defers reparsing, and ParaView 5.11 with "
        "such an expat (Debian 12's libexpat1 2.5.0-1+deb12u6) opens no appended file over 4 KB; "
        "start it with gridquill-paraview (the machine that runs ParaView may not be this one)")


def write(path, points, appended):
    make = gq.DataArray.appended if appended else gq.DataArray.text
    n = len(points)
    ids = np.arange(n, dtype=np.int64)
    records = [make(points, "p", components=3), make(ids, "c"),
               make(np.arange(1, n + 1, dtype=np.int64), "o"), make(np.ones(n, np.uint8), "t")]
    piece = gq.Piece(n, n, *records)
    gq.write_vtu_file(path, [piece])
    for r in [piece] + records[::-1]:
        r.close()


class Note(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        for name, n, appended in (("big.vtu", 400, True), ("small.vtu", 10, True),
                                  ("text.vtu", 400, False)):
            write(os.path.join(self.dir.name, name), np.random.default_rng(3).random((n, 3)),
                  appended)
        self.assertGreater(os.path.getsize(os.path.join(self.dir.name, "big.vtu")), 4096)
        self.assertLess(os.path.getsize(os.path.join(self.dir.name, "small.vtu")), 4096)

    def run_check(self, args, switch):
        env = dict(os.environ)
        if switch:
            env["LD_PRELOAD"] = os.environ["GRIDQUILL_FAKE_DEFERRAL"]
            env["ASAN_OPTIONS"] = "verify_asan_link_order=0:" + env.get("ASAN_OPTIONS", "")
        child = subprocess.run([CHECK] + args, cwd=self.dir.name, env=env, capture_output=True,
                               text=True, timeout=60)
        return child.returncode, child.stdout.splitlines()

    def test_note_where_expat_defers(self):
        self.assertEqual(self.run_check(["big.vtu", "big.vtu", "small.vtu"], True), (0, [
            NOTE, "gridquill-check: 2 files checked, 0 errors, 0 warnings"]))
        status, lines = self.run_check(["--json", "big.vtu"], True)
        self.assertEqual(json.loads("\n".join(lines))["notes"], [NOTE[len("gridquill-check: note: "):]])
        for args, switch in ((["big.vtu"], False), (["small.vtu", "text.vtu"], True)):
            with self.subTest(args=args, switch=switch):
                status, lines = self.run_check(args, switch)
                self.assertEqual(status, 0)
                self.assertNotIn("note:", "\n".join(lines))

    def test_wrapper_preloads_the_library(self):
        # In a sanitizer build the preload library wants its runtime first.
        env = dict(os.environ, LD_PRELOAD="",
                   ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
        child = subprocess.run([os.environ["GRIDQUILL_PARAVIEW"], "--program", "sh", "-c",
                                'echo "$LD_PRELOAD"'], capture_output=True, text=True, timeout=60,
                               env=env)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertTrue(child.stdout.strip().endswith("libgridquill_expat_no_deferral.so"),
                        child.stdout)
        self.assertTrue(os.path.exists(child.stdout.strip()))

    def test_an_installed_tree_moved_and_linked_finds_its_library(self):
        prefix = os.path.join(self.dir.name, "a")
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["GRIDQUILL_BUILD_DIR"],
                        "--prefix", prefix, "--component", "Tools"], check=True,
                       capture_output=True, timeout=120)
        moved = os.path.join(self.dir.name, "moved")
        os.rename(prefix, moved)
        wrapper = [os.path.join(root, f) for root, _, files in os.walk(moved) for f in files
                   if f == "gridquill-paraview"]
        self.assertEqual(len(wrapper), 1, wrapper)
        link = os.path.join(self.dir.name, "gp")
        os.symlink(wrapper[0], link)
        # In a sanitizer build the preload library wants its runtime first.
        env = dict(os.environ, LD_PRELOAD="",
                   ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
        for command in (wrapper[0], link):
            with self.subTest(command=command):
                child = subprocess.run([command, "--program", "sh", "-c", 'echo "$LD_PRELOAD"'],
                                       capture_output=True, text=True, timeout=60, env=env)
                self.assertEqual(child.returncode, 0, child.stderr)
                library = child.stdout.strip()
                self.assertTrue(os.path.realpath(library).startswith(
                    os.path.realpath(moved) + os.sep), library)
                self.assertTrue(library.endswith("libgridquill_expat_no_deferral.so"), library)
                self.assertTrue(os.path.exists(library), library)

    def test_program_names_with_versions_are_programs_and_data_files_are_not(self):
        bin_dir = os.path.join(self.dir.name, "bin")
        os.mkdir(bin_dir)
        for name in ("paraview", "pvbatch3.11", "pvpython3.11", "pvserver"):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\necho "${0##*/} $*"\n')
            os.chmod(path, 0o755)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], LD_PRELOAD="",
                   ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
        cases = [
            (["pvbatch3.11", "s.py"], "pvbatch3.11 s.py"),
            (["pvpython3.11"], "pvpython3.11"),
            ([os.path.join(bin_dir, "pvbatch3.11"), "s.py"], "pvbatch3.11 s.py"),
            (["pvserver", "--multi-clients"], "pvserver --multi-clients"),
            # Data files whose names start like a program's open in ParaView.
            (["pvbatch3.vtu"], "paraview pvbatch3.vtu"),
            (["pvbatch-run.pvd"], "paraview pvbatch-run.pvd"),
            (["series.pvd"], "paraview series.pvd"),
        ]
        for args, ran in cases:
            with self.subTest(args=args):
                child = subprocess.run([os.environ["GRIDQUILL_PARAVIEW"]] + args,
                                       capture_output=True, text=True, timeout=60, env=env)
                self.assertEqual((child.returncode, child.stdout.strip()), (0, ran), child.stderr)


if __name__ == "__main__":
    unittest.main()
