# SPDX-License-Identifier: BSD-3-Clause
"""gridquill.TimeSeries in a process that dies: a child Python writes the
steps of a solver and prints each one whose write returned; it is killed
with SIGKILL at a random moment of a fast or a slow run, or ends itself with
os._exit right after a step. The series is then resumed at a listed, an
unlisted or an in-between time and run on. After each case the .pvd parses,
every step that returned is listed once, every listed file holds its step
(read back by VTK), kept files are byte-identical and no step file is left
unlisted. GRIDQUILL_CRASH_SEED repeats a run."""

import os
import random
import signal
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ET

import numpy as np

import gridquill as gq
from readers import load_vtk

POINTS = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], np.float64)
CELLS = [[0, 1, 2, 3]]
STEPS = 80

CHILD = r"""
import os, sys, time
import numpy as np
import gridquill as gq
pvd, dt, mode, last = sys.argv[1], float(sys.argv[2]), sys.argv[3], int(sys.argv[4])
points = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], np.float64)
series = gq.TimeSeries(pvd, rewrite_interval=0.003 if mode == "slow" else None)
for k in range(%d):
    series.write(k * dt, points, [[0, 1, 2, 3]], 10, point_data={"step": np.full(4, float(k))})
    print(k, flush=True)
    if mode == "exit" and k == last:
        os._exit(0)
    if mode == "slow":
        time.sleep(0.0007)
os._exit(0)
""" % (STEPS + 10)


def environment():
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return env


class SeriesCrash(unittest.TestCase):
    def setUp(self):
        seed = os.environ.get("GRIDQUILL_CRASH_SEED")
        self.seed = int(seed) if seed else random.randrange(2**32)
        self.random = random.Random(self.seed)
        self.top = os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                "gridquill-py-crash-%d-%d" % (os.getpid(), id(self)))
        os.makedirs(self.top)

    def tearDown(self):
        for root, dirs, files in os.walk(self.top, topdown=False):
            for name in files:
                os.remove(os.path.join(root, name))
            for name in dirs:
                os.rmdir(os.path.join(root, name))
        os.rmdir(self.top)

    def crash(self, pvd, dt, mode):
        """Runs the child to its death; the steps it reported."""
        last = self.random.randrange(3, STEPS - 10)
        child = subprocess.Popen([sys.executable, "-c", CHILD, pvd, repr(dt), mode, str(last)],
                                 stdout=subprocess.PIPE, text=True, env=environment())
        reported = []
        for line in child.stdout:
            reported.append(int(line))
            if mode != "exit" and reported[-1] == last:
                time.sleep(self.random.random() * 0.001)
                child.send_signal(signal.SIGKILL)
                break
        reported += [int(line) for line in child.stdout]
        child.wait()
        return reported

    def step_of(self, time_, dt):
        """The step a listed time is, as the float or the six decimals of a .pvd."""
        for k in range(STEPS + 20):
            if np.float32(k * dt) == np.float32(time_):
                return k
        for k in range(STEPS + 20):
            if "%.6f" % np.float32(k * dt) == "%.6f" % np.float32(time_):
                return k
        self.fail("time %r is no step's" % (time_,))

    def check_listed(self, directory, entries, dt):
        steps = []
        for time_, part, file in entries:
            self.assertEqual(part, 0)
            step = self.step_of(time_, dt)
            grid = load_vtk(os.path.join(directory, file))
            held = dict((name, values) for name, values, _ in grid.arrays("point"))["step"]
            self.assertTrue((held == step).all(), "%s holds step %s, not %d" % (file, held, step))
            steps.append(step)
        return steps

    def run_case(self, dt, mode, restart):
        directory = os.path.join(self.top, "%s-%s-%s" % (dt, mode, restart))
        os.makedirs(directory)
        pvd = os.path.join(directory, "flow.pvd")
        reported = self.crash(pvd, dt, mode)
        last = max(reported)
        self.assertEqual(reported, list(range(last + 1)))
        step = self.random.randrange(0, last + 1)
        restart_time, first_new = step * dt, step
        if restart == "unlisted":
            first_new = last + 2
            restart_time = first_new * dt
        elif restart == "between":
            restart_time, first_new = (step + 0.5) * dt, step + 1
        context = "seed %d, steps 0..%d, restart at %r" % (self.seed, last, restart_time)

        series = gq.TimeSeries.resume(pvd, restart_time)
        kept = self.check_listed(directory, series.entries, dt)
        self.assertGreaterEqual(len(kept), min(last + 1, first_new), context)
        self.assertLessEqual(len(kept), min(last + 2, first_new), context)
        self.assertEqual(kept, list(range(len(kept))), context)
        kept_bytes = {}
        for _, _, file in series.entries:
            with open(os.path.join(directory, file), "rb") as f:
                kept_bytes[file] = f.read()
        end = max(last + 4, first_new + 3)
        with series:
            for k in range(first_new, end + 1):
                series.write(k * dt, POINTS, CELLS, 10, point_data={"step": np.full(4, float(k))})

        # The .pvd alone, parsed as XML and read back through a new series.
        datasets = ET.parse(pvd).getroot().find("Collection").findall("DataSet")
        files = [d.get("file") for d in datasets]
        self.assertEqual(len(files), len(set(files)), context + ": a file listed twice")
        with gq.TimeSeries.resume(pvd, float("inf")) as again:
            steps = self.check_listed(directory, again.entries, dt)
        self.assertEqual(steps, list(range(len(kept))) + list(range(first_new, end + 1)), context)
        for file, data in kept_bytes.items():
            with open(os.path.join(directory, file), "rb") as f:
                self.assertEqual(f.read(), data, context + ": " + file + " changed")
        unlisted = [n for n in os.listdir(directory)
                    if n.endswith(".vtu") and not n.startswith(".") and n not in files]
        self.assertEqual(unlisted, [], context)

    def test_crash_table(self):
        for dt in (1.0 / 3.0, 0.0123456789, 0.1):
            for mode in ("fast", "slow", "exit"):
                for restart in ("listed", "unlisted", "between"):
                    with self.subTest(dt=dt, mode=mode, restart=restart, seed=self.seed):
                        self.run_case(dt, mode, restart)


if __name__ == "__main__":
    unittest.main()
