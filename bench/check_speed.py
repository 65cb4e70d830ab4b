#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""How fast gridquill-check reads a large appended file, against `cat` of
the same file to /dev/null, both with the file warm in the page cache.

Writes a block of hexahedra (appended Float64 points, Int64 connectivity
and offsets, UInt8 types, a Float64 point field and an Int32 cell field)
of about --gigabytes GB through the library, reads it once to warm the
cache, then times `cat FILE > /dev/null` and `gridquill-check FILE >
/dev/null`, alternating, best of --repeat runs each, and removes the file.

    /usr/bin/python3 bench/check_speed.py --library build/libgridquill.so \
        --check build/tools/gridquill-check/gridquill-check --dir /dev/shm

Needs Debian's python3 with numpy, and about twice the file's size in
memory while it is written.
"""
import argparse
import os
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bindings", "python"))




def write(path, gigabytes):
    import gridquill as gq
    # Bytes per cell: about 64 (connectivity) + 8 + 1 + 4 + per point 24 + 8.
    cells_wanted = int(gigabytes * 1e9 / 110)
    nx = ny = 100
    nz = max(1, cells_wanted // (nx * ny))
    i, j, k = np.meshgrid(np.arange(nx + 1), np.arange(ny + 1), np.arange(nz + 1), indexing="ij")
    points = np.stack([i.ravel("F"), j.ravel("F"), k.ravel("F")], axis=1).astype(np.float64)
    del i, j, k
    ci, cj, ck = np.meshgrid(np.arange(nx), np.arange(ny), np.arange(nz), indexing="ij")
    base = (ci.ravel("F") + (nx + 1) * (cj.ravel("F") + (ny + 1) * ck.ravel("F"))).astype(np.int64)
    del ci, cj, ck
    sx, sy = 1, nx + 1
    sz = (nx + 1) * (ny + 1)
    corners = np.array([0, sx, sx + sy, sy, sz, sz + sx, sz + sx + sy, sz + sy], np.int64)
    connectivity = (base[:, None] + corners[None, :]).ravel()
    del base
    nr_cells = nx * ny * nz
    offsets = np.arange(8, 8 * nr_cells + 1, 8, dtype=np.int64)
    types = np.full(nr_cells, 12, np.uint8)
    temperature = points[:, 2].copy()
    cell_id = np.arange(nr_cells, dtype=np.int32)
    keep = []
    arrays = [gq.DataArray.appended(points, "points", components=3),
              gq.DataArray.appended(connectivity, "connectivity"),
              gq.DataArray.appended(offsets, "offsets"),
              gq.DataArray.appended(types, "types")]
    keep += arrays
    point_data = [gq.DataArray.appended(temperature, "T", gq.Attribute.SCALARS)]
    cell_data = [gq.DataArray.appended(cell_id, "id", gq.Attribute.SCALARS)]
    piece = gq.Piece(len(points), nr_cells, *arrays, point_data=point_data, cell_data=cell_data)
    gq.write_vtu_file(path, piece)
    for record in [piece] + point_data + cell_data + keep:
        record.close()


def best(command, repeat):
    """Best wall time of `command` with its stdout on /dev/null; the two
    commands alternate, so that both see the same load."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(command, check=False, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--check", required=True, action="append",
                        help="a checker to time; repeat to compare builds in alternating runs")
    parser.add_argument("--dir", default="/dev/shm")
    parser.add_argument("--gigabytes", type=float, default=1.5)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--keep", action="store_true",
                        help="leave the file for profiling, and time a file left before")
    args = parser.parse_args()
    os.environ["GRIDQUILL_LIBRARY"] = os.path.abspath(args.library)
    path = os.path.join(args.dir, "gridquill-check-speed.vtu")
    try:
        if not (args.keep and os.path.exists(path)):
            write(path, args.gigabytes)
        size = os.path.getsize(path)
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        for checker in args.check:
            rc = subprocess.run([checker, path], stdout=subprocess.DEVNULL).returncode
            if rc != 0:
                sys.exit("%s found problems in the benchmark file (exit %d)" % (checker, rc))
        cat = float("inf")
        check = [float("inf")] * len(args.check)
        for _ in range(args.repeat):
            cat = min(cat, best(["cat", path], 1))
            for n, checker in enumerate(args.check):
                check[n] = min(check[n], best([checker, path], 1))
        print("file: %s, %.3f GB" % (path, size / 1e9))
        print("cat > /dev/null:  %.3f s  %.2f GB/s" % (cat, size / cat / 1e9))
        for checker, t in zip(args.check, check):
            print("gridquill-check:  %.3f s  %.2f GB/s  (%.0f%% of cat's speed)  %s"
                  % (t, size / t / 1e9, 100 * cat / t, checker))
    finally:
        if os.path.exists(path) and not args.keep:
            os.remove(path)


if __name__ == "__main__":
    main()
