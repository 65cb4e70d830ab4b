#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""What a host pays to make one written file survive a power cut, which
gridquill leaves to it: fsync() of the file, then of its directory (which
makes the new name durable). Writes the block of n^3 hexahedra of
compare.py with gridquill (appended, to a fresh name in --dir), then times
the two calls; each turn starts after sync(), so that only this file's
pages are dirty.

  /usr/bin/python3 bench/fsync_cost.py --n 100 --runs 7 --dir build-bench/disk-out
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--n", type=int, default=100, help="cells per edge (default 100: 1M cells)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--dir", required=True, help="output directory, on the disk to measure")
    parser.add_argument("--lib", default=compare.DEFAULT_LIB, help="libgridquill.so to load")
    args = parser.parse_args()

    gq = compare.Gridquill(args.lib)
    mesh = compare.build_mesh(args.n)
    path = os.path.join(args.dir, f"fsync-{os.getpid()}.vtu")
    write_s, file_s, dir_s = [], [], []
    size = 0
    for _ in range(args.runs):
        if os.path.exists(path):
            os.unlink(path)
        os.sync()
        start = time.perf_counter()
        gq.write(mesh, path, text=False)
        written = time.perf_counter()
        fd = os.open(path, os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
        synced = time.perf_counter()
        directory = os.open(args.dir, os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(directory)
        os.close(directory)
        done = time.perf_counter()
        size = os.path.getsize(path)
        write_s.append(written - start)
        file_s.append(synced - written)
        dir_s.append(done - synced)
    os.unlink(path)
    print(f"# n={args.n}: file {size / 1e6:.1f} MB in {args.dir}; {args.runs} runs; "
          f"load {os.getloadavg()[0]:.2f}")
    for name, times in (("write", write_s), ("fsync(file)", file_s), ("fsync(directory)", dir_s)):
        print(f"{name:<17} median {statistics.median(times):.4f} s  min {min(times):.4f} s  "
              f"max {max(times):.4f} s")
    print(f"fsync(file) / write: {statistics.median(file_s) / statistics.median(write_s):.1f}")


if __name__ == "__main__":
    main()
