# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check against the committed reader table
(tools/gridquill-check/reader_table.json): for each case, the severity the
checker gives is the one that VTK 9.1 and ParaView 5.11 call for. A case
that a reader crashes on, fails on or misreads is an error; a case that the
readers read as meant is no error (the checker may still warn); a case
whose reading loses a name or a role is at least a warning."""
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "..", "tools", "gridquill-check")
sys.path.insert(0, TOOLS)
import reader_table  # noqa: E402


class ReaderTable(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-reader-table-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        with open(reader_table.TABLE) as f:
            self.table = json.load(f)

    def test_the_table_is_of_both_readers_and_every_case(self):
        self.assertEqual(self.table["readers"], ["VTK 9.1", "ParaView 5.11"])
        tm, cases = reader_table.cases()
        self.assertEqual([row["case"] for row in self.table["cases"]],
                         [what for what, *_ in cases])
        # The readers' severity follows from their verdicts, but where an
        # override says why.
        for row in self.table["cases"]:
            if "why" not in row:
                self.assertEqual(row["readers"], reader_table.severity_of(
                    row[name] for name in self.table["readers"]), row["case"])

    def test_a_reader_that_does_not_repeat_itself_keeps_the_committed_severity(self):
        names = ["VTK 9.1", "ParaView 5.11"]
        cases = [
            # (what, first reading, readings again, committed, severity, unsteady, readings)
            ("a crash once", ("ok", "crash"), [("ok", "ok")], "none", "none", True, 2),
            ("a crash that repeats", ("ok", "crash"), [("ok", "crash"), ("ok", "crash")],
             "none", "error", False, 3),
            ("the second reading again", ("ok", "crash"), [("ok", "crash"), ("ok", "ok")],
             "none", "none", True, 3),
            ("a new warning that repeats", ("partial", "ok"), [("partial", "ok")] * 2,
             "none", "warning", False, 3),
        ]
        for what, first, again, committed, severity, unsteady, readings in cases:
            with self.subTest(what):
                row = dict(zip(names, first), case=what)
                row["readers"] = reader_table.severity_of(first)
                queue = [dict(zip(names, a)) for a in again]
                reader_table.settle(row, names, committed, lambda: queue.pop(0))
                self.assertEqual(row["readers"], severity)
                self.assertEqual("unsteady" in row, unsteady)
                self.assertEqual(len(again) - len(queue) + 1, readings)
                if unsteady:
                    self.assertEqual(len(row["unsteady"]), readings)
                    self.assertEqual(row["unsteady"][0], dict(zip(names, first)))

    def test_a_collection_is_judged_by_its_times_then_its_steps(self):
        grid = {"points": [0.0, 0.0, 0.0], "cells": [[1, 0]], "bounds": True,
                "point": {"arrays": [["T", [1.0]]], "active": {"Scalars": "T", "Vectors": None}},
                "cell": {"arrays": [], "active": {"Scalars": None, "Vectors": None}}}
        empty = dict(grid, points=[], cells=[])
        renamed = dict(grid, point={"arrays": [["t", [1.0]]],
                                    "active": {"Scalars": "t", "Vectors": None}})
        meant = {"times": [0.5, "nan"], "steps": [grid, grid]}
        cases = [
            # (what, got, messages, verdict)
            ("as meant", meant, "", "ok"),
            ("as meant, with an error line", meant, "vtkPVDReader.cxx:185 ERR| ...", "warns"),
            ("a step lost from the times", {"times": [0.5], "steps": [grid]}, "", "wrong"),
            ("another time", {"times": [0.5, 0.0], "steps": [grid, grid]}, "", "wrong"),
            ("a step read as no grid", {"times": [0.5, "nan"], "steps": [grid, None]}, "",
             "fails"),
            ("a step of no points", {"times": [0.5, "nan"], "steps": [grid, empty]}, "",
             "fails"),
            ("a step that loses a name", {"times": [0.5, "nan"], "steps": [renamed, grid]}, "",
             "partial"),
            ("no times at all", {"times": [], "steps": []}, "", "fails"),
        ]
        for what, got, messages, expected in cases:
            with self.subTest(what):
                self.assertEqual(reader_table.verdict(got, meant, messages), expected)
        # Debian's VTK 9.1 reads no collection: its verdict counts for nothing.
        none = {"no_reader": "VTK 9.1 has no reader of collections"}
        self.assertEqual(reader_table.verdict(none, none, ""), "n/a")
        self.assertEqual(reader_table.severity_of(["n/a", "crash"]), "error")
        self.assertEqual(reader_table.severity_of(["n/a", "ok"]), "none")

    def test_pvbatch_runs_through_gridquill_paraview(self):
        # Without it, an expat that defers reparsing fails every appended
        # case over 4 KB for a reason of its own.
        wrapper = os.path.join(self.dir, "gridquill-paraview")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(wrapper, 0o755)
        saved = os.environ.get("GRIDQUILL_PARAVIEW")
        os.environ["GRIDQUILL_PARAVIEW"] = wrapper
        try:
            command = reader_table.paraview_command("/pv")
        finally:
            if saved is None:
                del os.environ["GRIDQUILL_PARAVIEW"]
            else:
                os.environ["GRIDQUILL_PARAVIEW"] = saved
        at = command.index(wrapper)
        self.assertEqual(command[at + 1:at + 3], ["--program", "/pv/usr/bin/pvbatch"])
        self.assertLess(command.index("xvfb-run"), at)

    def test_the_checker_says_what_readers_do(self):
        tm, cases = reader_table.cases()
        good = reader_table.write_bases(tm, self.dir)
        rows = {row["case"]: row for row in self.table["cases"]}
        check = os.environ["GRIDQUILL_CHECK"]
        for what, base, mutate, _ in cases:
            with self.subTest(what):
                path = reader_table.case_path(self.dir, what, base)
                with open(path, "wb") as f:
                    f.write(mutate(good[base]))
                said = reader_table.checker_severity(check, path)
                called = rows[what]["readers"]
                if called == "error":
                    self.assertEqual(said, "error")
                elif called == "warning":
                    self.assertEqual(said, "warning")
                else:
                    self.assertIn(said, ("none", "warning"))


if __name__ == "__main__":
    unittest.main()
