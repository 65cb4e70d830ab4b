#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Time and peak memory of gridquill-check on hostile files: what a file
that is cut short, is no XML from byte 0, or claims gigabytes in its zlib
headers costs the checker. Prints a Markdown table, one row per file, one
pair of columns per checker given.

    /usr/bin/python3 bench/hostile_check.py --dir /tmp \\
        --check build/tools/gridquill-check/gridquill-check [--check OTHER ...]

The large files are sparse (made with truncate), so they take no disk; a
checker that reads them through still fills the page cache with zeros.
Peak memory is the child's maximum resident set (ru_maxrss), the page
cache's pages of the file it maps included (the kernel can drop those).
Each checker runs with its heap and private mappings limited to
--memory-limit GiB (RLIMIT_DATA; mapped files do not count), so that one
that reads until memory runs out stops there (its row says how it ended);
2 GiB for /dev/zero.
"""
import argparse
import os
import resource
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

HEADER = ('<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian" '
          'header_type="UInt64"%s>\n<UnstructuredGrid>\n<Piece NumberOfPoints="%d" '
          'NumberOfCells="0">\n<PointData>\n%s</PointData>\n<Points>\n<DataArray type="Float64" '
          'NumberOfComponents="3" format="appended" offset="0"/>\n</Points>\n</Piece>\n'
          '</UnstructuredGrid>\n<AppendedData encoding="raw">\n_')
ZLIB = ' compressor="vtkZLibDataCompressor"'
TAIL = b"\n</AppendedData>\n</VTKFile>\n"


def sparse(path, head, size, tail=b""):
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size - len(tail))
        f.seek(size - len(tail))
        f.write(tail)


def make(directory):
    """(what, path) of each hostile file."""
    files = []
    gb = 10 ** 9

    # A 2 GB raw block whose last 90 MB (the closing tags among them) are cut.
    path = os.path.join(directory, "cut.vtu")
    points = (2 * gb) // 24
    sparse(path, (HEADER % ("", points, "")).encode() + struct.pack("<Q", points * 24),
           2 * gb - 90 * 10 ** 6)
    files.append(("2 GB appended file, last 90 MB cut off", path))

    path = os.path.join(directory, "zeros.vtu")
    sparse(path, b"", 10 * gb)
    files.append(("10 GB sparse file of zeros", path))

    # One block whose header claims 5 GB of 5 MB that are no zlib stream.
    path = os.path.join(directory, "claims.vtu")
    broken = os.urandom(5 << 20)
    claimed = 5 * gb // 24 * 24
    with open(path, "wb") as f:
        f.write((HEADER % (ZLIB, claimed // 24, "")).encode()
                + struct.pack("<4Q", 1, claimed, claimed, len(broken)) + broken + TAIL)
    files.append(("5 MB zlib block whose header claims 5 GB", path))

    # 40 arrays at offset 0 of one block that inflates to 256 MiB.
    path = os.path.join(directory, "shared.vtu")
    raw = 256 << 20
    packed = zlib.compress(b"\0" * raw, 9)
    arrays = "".join('<DataArray type="Float64" Name="a%d" NumberOfComponents="3" '
                     'format="appended" offset="0"/>\n' % i for i in range(39))
    with open(path, "wb") as f:
        f.write((HEADER % (ZLIB, raw // 24, arrays)).encode()
                + struct.pack("<4Q", 1, raw, raw, len(packed)) + packed + TAIL)
    files.append(("40 arrays at offset 0 of a block of 256 MiB", path))

    path = os.path.join(directory, "deep.vtu")
    with open(path, "wb") as f:
        f.write(b"<a>" * 300000 + b"</a>" * 300000)
    files.append(("300,000 nested elements", path))
    files.append(("/dev/zero", "/dev/zero"))
    return files


def measure(check, path, limit):
    def limited():
        resource.setrlimit(resource.RLIMIT_DATA, (limit, limit))

    start = time.monotonic()
    child = subprocess.Popen([check, "--", path], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=limited)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    ended = "exit %d" % code if code >= 0 else "signal %d" % -code
    return "%.2f s, %.0f MiB, %s" % (seconds, usage.ru_maxrss / 1024, ended)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="append", required=True)
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--memory-limit", type=float, default=8)
    args = parser.parse_args()
    directory = tempfile.mkdtemp(prefix="gridquill-hostile-", dir=args.dir)
    try:
        files = make(directory)
        limit = int(args.memory_limit * (1 << 30))
        print("| File | " + " | ".join(args.check) + " |")
        print("|---|" + "---|" * len(args.check))
        for what, path in files:
            row = []
            for check in args.check:
                # A checker that reads /dev/zero reads until the limit.
                row.append(measure(check, path, min(limit, 2 << 30) if path == "/dev/zero"
                                   else limit))
            print("| %s | %s |" % (what, " | ".join(row)), flush=True)
    finally:
        shutil.rmtree(directory, True)


if __name__ == "__main__":
    main()
