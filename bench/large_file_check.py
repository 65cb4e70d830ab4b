#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes an unstructured-grid file larger than 4 GiB and reads it back
with VTK's own reader.

The file holds one piece whose points array takes more than 4 GiB of the
appended block, so that its byte count, the offsets of every array after it
and the file's length all pass 32 bits. VTK's reader must give back every
point, the one cell and its cell data exactly. The file is removed at the
end, also after a failure.

Not part of CI: it needs about 9 GiB of memory, 5 GiB of disk and a few
minutes. Run it with Debian's python3 (which has python3-vtk9 and numpy):

    /usr/bin/python3 bench/large_file_check.py --library build/libgridquill.so \
        --dir /some/directory/on/a/real/disk
"""
import argparse
import ctypes
import os
import re
import shutil
import sys
import time

import numpy as np

GQ_INT32, GQ_UINT8, GQ_INT64, GQ_FLOAT32 = 4, 1, 6, 8
VTK_VERTEX = 1


def load(path):
    lib = ctypes.CDLL(path)
    p = ctypes.c_void_p
    for name, args in {
        "createAppendedDataArray": [p, ctypes.c_uint64, ctypes.c_char_p, ctypes.c_int32,
                                    ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(p)],
        "createPiece": [ctypes.POINTER(p)],
        "setPieceNrPoints": [p, ctypes.c_uint64],
        "setPieceNrCells": [p, ctypes.c_uint64],
        "setPiecePointDataArray": [p, p],
        "setPieceCellsConnectivityDataArray": [p, p],
        "setPieceCellsOffsetDataArray": [p, p],
        "setPieceCellsTypesDataArray": [p, p],
        "addPieceCellResultDataArray": [p, p],
        "writeVtuFile": [ctypes.POINTER(p), ctypes.c_uint64, ctypes.c_uint32, ctypes.c_char_p],
        "deletePiece": [p],
        "deleteDataArray": [p],
        "getLastErrorMessage": [ctypes.POINTER(ctypes.c_char_p)],
    }.items():
        function = getattr(lib, name)
        function.argtypes = args
        function.restype = ctypes.c_bool
    return lib


def check(lib, ok, what):
    if not ok:
        message = ctypes.c_char_p()
        lib.getLastErrorMessage(ctypes.byref(message))
        raise SystemExit(f"{what} failed: {message.value!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", default="build/libgridquill.so")
    parser.add_argument("--dir", required=True, help="directory on a disk with room for the file")
    parser.add_argument("--points", type=int, default=360_000_000,
                        help="points of 3 Float32 values (default: 4.32 GB of them)")
    args = parser.parse_args()

    points_bytes = args.points * 3 * 4
    free = shutil.disk_usage(args.dir).free
    if free < points_bytes + (1 << 30):
        raise SystemExit(f"{args.dir}: {free} bytes free, need {points_bytes + (1 << 30)}")
    path = os.path.join(args.dir, "gridquill-large.vtu")

    lib = load(args.library)
    points = np.arange(args.points * 3, dtype=np.float32)
    connectivity = np.array([args.points - 1], dtype=np.int64)
    offsets = np.array([1], dtype=np.int64)
    types = np.array([VTK_VERTEX], dtype=np.uint8)
    ids = np.array([123456789], dtype=np.int32)

    def appended(values, type_, name, components=1):
        handle = ctypes.c_void_p()
        check(lib, lib.createAppendedDataArray(values.ctypes.data, values.size, name, type_, 1,
                                               components, ctypes.byref(handle)), name.decode())
        return handle

    arrays = [appended(points, GQ_FLOAT32, b"points", 3), appended(connectivity, GQ_INT64, b"c"),
              appended(offsets, GQ_INT64, b"o"), appended(types, GQ_UINT8, b"t"),
              appended(ids, GQ_INT32, b"id")]
    piece = ctypes.c_void_p()
    check(lib, lib.createPiece(ctypes.byref(piece)), "createPiece")
    check(lib, lib.setPieceNrPoints(piece, args.points), "setPieceNrPoints")
    check(lib, lib.setPieceNrCells(piece, 1), "setPieceNrCells")
    check(lib, lib.setPiecePointDataArray(piece, arrays[0]), "points")
    check(lib, lib.setPieceCellsConnectivityDataArray(piece, arrays[1]), "connectivity")
    check(lib, lib.setPieceCellsOffsetDataArray(piece, arrays[2]), "offsets")
    check(lib, lib.setPieceCellsTypesDataArray(piece, arrays[3]), "types")
    check(lib, lib.addPieceCellResultDataArray(piece, arrays[4]), "cell data")

    try:
        started = time.monotonic()
        pieces = (ctypes.c_void_p * 1)(piece)
        check(lib, lib.writeVtuFile(pieces, 1, 0, path.encode()), "writeVtuFile")
        written = time.monotonic() - started
        size = os.path.getsize(path)
        print(f"wrote {size} bytes ({size / 2**30:.2f} GiB) in {written:.1f} s "
              f"({size / 2**20 / written:.0f} MiB/s)")

        # The offsets in the tags, and the block's size from them.
        with open(path, "rb") as f:
            head = f.read(4096)
        found = [int(v) for v in re.findall(rb'offset="(\d+)"', head)]
        expected = [0]
        for nbytes in (points_bytes, 8, 8, 1):
            expected.append(expected[-1] + 8 + nbytes)
        if found != expected:
            raise SystemExit(f"offsets {found}, expected {expected}")
        start = head.index(b'encoding="raw">_') + len(b'encoding="raw">_')
        if size != start + expected[-1] + 8 + 4 + len(b"</AppendedData>\n</VTKFile>\n\n"):
            raise SystemExit("the file's length does not match its offsets")
        if expected[1] <= 2**32 or points_bytes <= 2**32:
            raise SystemExit("too small to pass 32 bits; use more --points")
        print(f"offsets {found}: from the second on past 2^32; points take {points_bytes} bytes")

        import vtk
        from vtk.util.numpy_support import vtk_to_numpy

        started = time.monotonic()
        reader = vtk.vtkXMLUnstructuredGridReader()
        reader.SetFileName(path)
        reader.Update()
        grid = reader.GetOutput()
        read = time.monotonic() - started
        if reader.GetErrorCode() != 0:
            raise SystemExit(f"VTK's reader reports error {reader.GetErrorCode()}")
        if grid.GetNumberOfPoints() != args.points or grid.GetNumberOfCells() != 1:
            raise SystemExit(f"VTK read {grid.GetNumberOfPoints()} points and "
                             f"{grid.GetNumberOfCells()} cells")
        back = vtk_to_numpy(grid.GetPoints().GetData()).reshape(-1)
        if not np.array_equal(back, points):
            raise SystemExit("the points read back differ")
        cell = grid.GetCell(0)
        if grid.GetCellType(0) != VTK_VERTEX or cell.GetPointId(0) != args.points - 1:
            raise SystemExit("the cell read back differs")
        if vtk_to_numpy(grid.GetCellData().GetArray("id")).tolist() != [123456789]:
            raise SystemExit("the cell data read back differ")
        print(f"VTK {vtk.vtkVersion.GetVTKVersion()} read it back in {read:.1f} s: "
              f"{args.points} points, the cell and its data, all equal")
    finally:
        if os.path.exists(path):
            os.remove(path)
        lib.deletePiece(piece)
        for handle in arrays:
            lib.deleteDataArray(handle)


if __name__ == "__main__":
    sys.exit(main())
