#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""createTextDataArray alone, per array of the mesh of bench/compare.py, for
two builds of the library in alternating turns: median milliseconds of the
creation and of the deletion, user and system time, and minor page faults.

  /usr/bin/python3 bench/create_compare.py --n 100 --runs 9 \\
      --lib build-bench/libgridquill.so --lib-b build-old/libgridquill.so [--no-thp]
"""

import argparse
import ctypes
import os
import resource
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--n", type=int, default=100, help="cells per edge")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--lib", default=compare.DEFAULT_LIB)
    parser.add_argument("--lib-b", required=True)
    parser.add_argument("--no-thp", action="store_true")
    args = parser.parse_args()
    if args.no_thp:
        compare.disable_thp()
    mesh = compare.build_mesh(args.n)
    libs = [("a", compare.Gridquill(args.lib)), ("b", compare.Gridquill(args.lib_b))]
    found = {}
    for turn in range(args.runs):
        for label, gq in (libs if turn % 2 else libs[::-1]):
            for name, values, kind, role, components in compare.mesh_arrays(mesh):
                array = ctypes.c_void_p()
                before = resource.getrusage(resource.RUSAGE_SELF)
                start = time.perf_counter()
                gq.check(gq.lib.createTextDataArray(values.ctypes.data, values.size,
                                                    name.encode(), kind, role, components,
                                                    ctypes.byref(array)), name)
                created = time.perf_counter()
                gq.lib.deleteDataArray(array)
                deleted = time.perf_counter()
                after = resource.getrusage(resource.RUSAGE_SELF)
                found.setdefault((name, label), []).append(
                    (created - start, deleted - created, after.ru_utime - before.ru_utime,
                     after.ru_stime - before.ru_stime, after.ru_minflt - before.ru_minflt))
    print(f"# n={args.n}, {args.runs} turns, load {os.getloadavg()[0]:.2f}; "
          f"a={args.lib} b={args.lib_b}; medians")
    print(f"{'array':<13} {'build':>5} {'create_ms':>10} {'delete_ms':>10} {'user_ms':>8} "
          f"{'sys_ms':>7} {'faults':>8}")
    for name, *_ in compare.mesh_arrays(mesh):
        for label, _ in libs:
            runs = found[(name, label)]
            med = [statistics.median(run[i] for run in runs) for i in range(5)]
            print(f"{name:<13} {label:>5} {med[0] * 1e3:>10.2f} {med[1] * 1e3:>10.2f} "
                  f"{med[2] * 1e3:>8.1f} {med[3] * 1e3:>7.1f} {med[4]:>8.0f}")


if __name__ == "__main__":
    main()
