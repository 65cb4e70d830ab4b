# SPDX-License-Identifier: BSD-3-Clause
"""Runs test_mpi.py on N ranks of this machine with the same interpreter and
environment:  python3 mpi_launch.py N <scratch directory>"""
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
ranks, directory = sys.argv[1], sys.argv[2]
shutil.rmtree(directory, ignore_errors=True)
os.makedirs(directory)
run = os.path.join(here, "..", "..", "..", "examples", "mpi", "run.sh")
sys.exit(subprocess.call(["bash", run, ranks, sys.executable, os.path.join(here, "test_mpi.py"),
                          directory]))
