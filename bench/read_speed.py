#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""gridquill.read_vtu of the benchmark mesh (n^3 hexahedra, as whole_write
and compare.py write it) against cat of the same file and VTK's reader, in
alternating turns; best and median times, and GB/s of the file.

read_vtu maps the file and makes views: it reads nothing until an array is
used. So it is timed three ways: the call alone ("read_vtu"), the call and
one pass over every page of every array ("read_vtu + touch", what a use of
all values costs at least), and with memory_map=False, which reads the
whole file into memory ("read_vtu, one read"). cat copies the file to
/dev/null; VTK's vtkXMLUnstructuredGridReader builds its grid. The file is
in the page cache for every turn (tmpfs by default).

    /usr/bin/python3 bench/read_speed.py --n 100 215 --runs 7 --dir /dev/shm \\
        --lib build-bench/libgridquill.so
    /usr/bin/python3 bench/read_speed.py --n 100 --modes text --runs 3
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def mesh(n):
    m = n + 1
    i, j, k = np.meshgrid(np.arange(m), np.arange(m), np.arange(m), indexing="ij")
    points = np.column_stack([i.ravel(), j.ravel(), k.ravel()]).astype(np.float64)
    base = (np.arange(n)[:, None, None] * m * m + np.arange(n)[None, :, None] * m
            + np.arange(n)[None, None, :]).ravel()
    corners = np.array([0, m * m, m * m + m, m, 1, m * m + 1, m * m + m + 1, m + 1])
    cells = (base[:, None] + corners[None, :]).astype(np.int64)
    count = cells.shape[0]
    return {"points": points,
            "cells": {"connectivity": cells.ravel(),
                      "offsets": np.arange(8, 8 * count + 1, 8, dtype=np.int64)},
            "cell_types": 12,
            "point_data": {"T": (points[:, 0] * 0.5, "scalars"),
                           "U": (points * 0.25, "vectors")},
            "cell_data": {"id": np.arange(count, dtype=np.int32)}}


def touch(mesh):
    total = 0
    arrays = [mesh.points, mesh.connectivity, mesh.offsets, mesh.types]
    arrays += list(mesh.point_data.values()) + list(mesh.cell_data.values())
    for array in arrays:
        raw = np.frombuffer(array.data if array.flags.c_contiguous else array.copy().data,
                            np.uint8)
        total += int(raw[::4096].sum())
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--n", type=int, nargs="+", default=[100])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--dir", default="/dev/shm")
    parser.add_argument("--lib", default=None)
    parser.add_argument("--no-vtk", action="store_true")
    parser.add_argument("--modes", nargs="+", default=["appended"], choices=["appended", "text"])
    args = parser.parse_args()
    if args.lib:
        os.environ["GRIDQUILL_LIBRARY"] = os.path.abspath(args.lib)
    sys.path.insert(0, os.path.join(HERE, "..", "bindings", "python"))
    import gridquill as gq
    vtk_reader = None
    if not args.no_vtk:
        from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader
        from vtkmodules.util.numpy_support import vtk_to_numpy

        def vtk_reader(path):
            reader = vtkXMLUnstructuredGridReader()
            reader.SetFileName(path)
            reader.Update()
            grid = reader.GetOutput()
            vtk_to_numpy(grid.GetPoints().GetData())
            return grid.GetNumberOfCells()

    print("load: %s" % (os.getloadavg(),))
    for n, mode in [(n, mode) for n in args.n for mode in args.modes]:
        path = os.path.join(args.dir, "gridquill-read-bench-%d.vtu" % n)
        gq.write_vtu(path, appended=mode == "appended", **mesh(n))
        size = os.path.getsize(path)
        readers = {
            "cat": lambda: subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True),
            "read_vtu": lambda: gq.read_vtu(path),
        }
        if mode == "appended":
            readers["read_vtu + touch"] = lambda: touch(gq.read_vtu(path))
            readers["read_vtu, one read"] = lambda: gq.read_vtu(path, memory_map=False)
        if vtk_reader:
            readers["VTK vtkXMLUnstructuredGridReader"] = lambda: vtk_reader(path)
        times = {name: [] for name in readers}
        try:
            for name, read in readers.items():  # warm the cache and the imports
                read()
            for _ in range(args.runs):
                for name, read in readers.items():
                    start = time.perf_counter()
                    result = read()
                    times[name].append(time.perf_counter() - start)
                    del result
        finally:
            os.remove(path)
        cells = n ** 3
        print("\nn = %d, %s: %d cells, %.1f MB, %d runs"
              % (n, mode, cells, size / 1e6, args.runs))
        print("| Reader | Best | Median | GB/s (best) | / cat |")
        print("|---|---|---|---|---|")
        cat = min(times["cat"])
        for name, found in times.items():
            best = min(found)
            print("| %s | %.4f s | %.4f s | %.2f | %.2f |"
                  % (name, best, statistics.median(found), size / best / 1e9, best / cat))


if __name__ == "__main__":
    main()
