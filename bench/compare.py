#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes one block of n^3 hexahedra with gridquill and with what a user
would pick instead, in one process, in alternating turns, and prints the
medians and the ratios gridquill/peer.

Writers:
  gq_appended    gridquill, borrowed arrays in the raw appended block (ctypes)
  gq_text        gridquill, text arrays: createTextDataArray + writeVtuFile
  vtk_raw        vtkXMLUnstructuredGridWriter, appended, raw, no compression,
                 UInt64 headers
  vtk_ascii      vtkXMLUnstructuredGridWriter, ascii
  meshio_binary  meshio.vtu, binary (base64), no compression
  meshio_ascii   meshio.vtu, ascii
  gq_text_b      with --lib-b: gq_text through a second build of the library
  bare           the same file's bytes written straight from the numpy
                 arrays with one write(2) per run, no copy: the physical limit

The mesh is that of bench/whole_write.c: points (Float64 x3), connectivity
and offsets (Int64), types (UInt8), per point a Float64 scalar and a Float64
x3 vector, per cell an Int32. The peers get their data structures built
once, outside the timing (the grid for VTK, the Mesh for meshio); gridquill
creates its records inside every timed turn.

Run it with Debian's Python, which sees python3-vtk9, python3-meshio and
python3-numpy:

  /usr/bin/python3 bench/compare.py --n 100 --runs 7 --dir /dev/shm

--no-thp turns transparent huge pages off for this process
(prctl(PR_SET_THP_DISABLE), Linux), so that the same writes can be timed
with and without them on one machine.
"""

import argparse
import ctypes
import gc
import os
import statistics
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_LIB = os.path.join(HERE, "..", "build-bench", "libgridquill.so")

FLOAT64, INT64, INT32, UINT8 = 9, 6, 4, 1
SCALARS, VECTORS = 1, 2
VTK_HEXAHEDRON = 12


# --- mesh ------------------------------------------------------------------

def build_mesh(n):
    side = n + 1
    k, j, i = np.meshgrid(np.arange(side), np.arange(side), np.arange(side), indexing="ij")
    x = (i.ravel() / n).astype(np.float64)
    y = (j.ravel() / n).astype(np.float64)
    z = (k.ravel() / n).astype(np.float64)
    points = np.ascontiguousarray(np.stack([x, y, z], axis=1))
    scalar = x * y + z
    vector = np.ascontiguousarray(np.stack([y - 0.5, 0.5 - x, z * x], axis=1))
    ck, cj, ci = np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing="ij")
    base = (ci + side * (cj + side * ck)).ravel().astype(np.int64)
    dj, dk = side, side * side
    connectivity = np.ascontiguousarray(np.stack(
        [base, base + 1, base + 1 + dj, base + dj,
         base + dk, base + 1 + dk, base + 1 + dj + dk, base + dj + dk], axis=1))
    cells = n ** 3
    offsets = np.arange(8, 8 * cells + 1, 8, dtype=np.int64)
    types = np.full(cells, VTK_HEXAHEDRON, dtype=np.uint8)
    cell_id = np.arange(cells, dtype=np.int32)
    return dict(points=points, connectivity=connectivity, offsets=offsets, types=types,
                scalar=scalar, vector=vector, cell_id=cell_id)


def value_count(mesh):
    return sum(a.size for a in mesh.values())


# The arrays in the order the file holds them: name, array, type, role,
# components.
def mesh_arrays(mesh):
    return [
        ("points", mesh["points"], FLOAT64, 0, 3),
        ("connectivity", mesh["connectivity"], INT64, 0, 1),
        ("offsets", mesh["offsets"], INT64, 0, 1),
        ("types", mesh["types"], UINT8, 0, 1),
        ("scalar", mesh["scalar"], FLOAT64, SCALARS, 1),
        ("vector", mesh["vector"], FLOAT64, VECTORS, 3),
        ("cell_id", mesh["cell_id"], INT32, SCALARS, 1),
    ]


# --- gridquill through its C exports ----------------------------------------

class Gridquill:
    def __init__(self, path):
        lib = ctypes.CDLL(os.path.abspath(path))
        handle = ctypes.POINTER(ctypes.c_void_p)
        for create in (lib.createTextDataArray, lib.createAppendedDataArray):
            create.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_char_p, ctypes.c_int32,
                               ctypes.c_int32, ctypes.c_int32, handle]
            create.restype = ctypes.c_bool
        lib.createPiece.argtypes = [handle]
        for setter in (lib.setPieceNrPoints, lib.setPieceNrCells):
            setter.argtypes = [ctypes.c_void_p, ctypes.c_uint64]
        for setter in (lib.setPiecePointDataArray, lib.setPieceCellsConnectivityDataArray,
                       lib.setPieceCellsOffsetDataArray, lib.setPieceCellsTypesDataArray,
                       lib.addPiecePointResultDataArray, lib.addPieceCellResultDataArray):
            setter.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        for delete in (lib.deletePiece, lib.deleteDataArray):
            delete.argtypes = [ctypes.c_void_p]
        lib.writeVtuFile.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_uint64,
                                     ctypes.c_uint32, ctypes.c_char_p]
        lib.getLastErrorMessage.argtypes = [ctypes.POINTER(ctypes.c_char_p)]
        for function in (lib.createPiece, lib.setPieceNrPoints, lib.setPieceNrCells,
                         lib.setPiecePointDataArray, lib.setPieceCellsConnectivityDataArray,
                         lib.setPieceCellsOffsetDataArray, lib.setPieceCellsTypesDataArray,
                         lib.addPiecePointResultDataArray, lib.addPieceCellResultDataArray,
                         lib.deletePiece, lib.deleteDataArray, lib.writeVtuFile,
                         lib.getLastErrorMessage):
            function.restype = ctypes.c_bool
        self.lib = lib

    def check(self, ok, what):
        if not ok:
            message = ctypes.c_char_p()
            self.lib.getLastErrorMessage(ctypes.byref(message))
            raise RuntimeError(f"{what}: {message.value!r}")

    def write(self, mesh, path, text):
        lib = self.lib
        create = lib.createTextDataArray if text else lib.createAppendedDataArray
        arrays = []
        piece = ctypes.c_void_p()
        try:
            for name, values, kind, role, components in mesh_arrays(mesh):
                array = ctypes.c_void_p()
                self.check(create(values.ctypes.data, values.size, name.encode(), kind, role,
                                  components, ctypes.byref(array)), name)
                arrays.append(array)
            self.check(lib.createPiece(ctypes.byref(piece)), "createPiece")
            self.check(lib.setPieceNrPoints(piece, mesh["scalar"].size), "points")
            self.check(lib.setPieceNrCells(piece, mesh["types"].size), "cells")
            self.check(lib.setPiecePointDataArray(piece, arrays[0]), "points array")
            self.check(lib.setPieceCellsConnectivityDataArray(piece, arrays[1]), "connectivity")
            self.check(lib.setPieceCellsOffsetDataArray(piece, arrays[2]), "offsets")
            self.check(lib.setPieceCellsTypesDataArray(piece, arrays[3]), "types")
            self.check(lib.addPiecePointResultDataArray(piece, arrays[4]), "scalar")
            self.check(lib.addPiecePointResultDataArray(piece, arrays[5]), "vector")
            self.check(lib.addPieceCellResultDataArray(piece, arrays[6]), "cell_id")
            pieces = (ctypes.c_void_p * 1)(piece)
            self.check(lib.writeVtuFile(pieces, 1, 0, path.encode()), "writeVtuFile")
        finally:
            lib.deletePiece(piece)
            for array in arrays:
                lib.deleteDataArray(array)


# --- peers --------------------------------------------------------------------

def vtk_grid(mesh):
    import vtk
    from vtk.util import numpy_support as ns
    grid = vtk.vtkUnstructuredGrid()
    points = vtk.vtkPoints()
    points.SetData(ns.numpy_to_vtk(mesh["points"], deep=0, array_type=vtk.VTK_DOUBLE))
    grid.SetPoints(points)
    cells = vtk.vtkCellArray()
    offsets = np.concatenate([[0], mesh["offsets"]]).astype(np.int64)
    keep = [offsets]
    cells.SetData(ns.numpy_to_vtk(offsets, deep=0, array_type=vtk.VTK_TYPE_INT64),
                  ns.numpy_to_vtk(mesh["connectivity"].ravel(), deep=0,
                                  array_type=vtk.VTK_TYPE_INT64))
    grid.SetCells(ns.numpy_to_vtk(mesh["types"], deep=0, array_type=vtk.VTK_UNSIGNED_CHAR), cells)
    for name, role in (("scalar", "Scalars"), ("vector", "Vectors")):
        array = ns.numpy_to_vtk(mesh[name], deep=0, array_type=vtk.VTK_DOUBLE)
        array.SetName(name)
        grid.GetPointData().AddArray(array)
        getattr(grid.GetPointData(), "Set" + role)(array)
    cell_id = ns.numpy_to_vtk(mesh["cell_id"], deep=0, array_type=vtk.VTK_INT)
    cell_id.SetName("cell_id")
    grid.GetCellData().AddArray(cell_id)
    grid.GetCellData().SetScalars(cell_id)
    return grid, keep


def vtk_writer(grid, ascii):
    import vtk
    writer = vtk.vtkXMLUnstructuredGridWriter()
    writer.SetInputData(grid)
    writer.SetHeaderTypeToUInt64()
    writer.SetCompressorTypeToNone()
    if ascii:
        writer.SetDataModeToAscii()
    else:
        writer.SetDataModeToAppended()
        writer.EncodeAppendedDataOff()

    def write(path):
        writer.SetFileName(path)
        if writer.Write() != 1:
            raise RuntimeError("vtkXMLUnstructuredGridWriter failed")
    return write


def meshio_writer(mesh, binary):
    import meshio
    from meshio import vtu
    m = meshio.Mesh(mesh["points"], [("hexahedron", mesh["connectivity"])],
                    point_data={"scalar": mesh["scalar"], "vector": mesh["vector"]},
                    cell_data={"cell_id": [mesh["cell_id"]]})

    def write(path):
        vtu.write(path, m, binary=binary, compression=None)
    return write


def bare_writer(mesh, head, tail):
    """Writes head, then each array's 8-byte count and its bytes straight
    from the numpy buffer, then tail: one write(2) per run, nothing copied."""
    runs = [head]
    for _, values, _, _, _ in mesh_arrays(mesh):
        view = memoryview(values).cast("B")
        runs.append(len(view).to_bytes(8, "little"))
        runs.append(view)
    runs.append(tail)

    def write(path):
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
        try:
            for run in runs:
                done = 0
                while done < len(run):
                    done += os.write(fd, run[done:] if done else run)
        finally:
            os.close(fd)
    return write


def disable_thp():
    PR_SET_THP_DISABLE = 41
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
        sys.exit(f"compare.py: prctl(PR_SET_THP_DISABLE): {os.strerror(ctypes.get_errno())}")


# --- measuring ------------------------------------------------------------------

def status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
    except OSError:
        pass
    return status_kib("VmRSS")


def split_appended_file(path, mesh):
    """The head (up to and including "_") and tail of a gridquill appended file."""
    with open(path, "rb") as f:
        data = f.read()
    block = sum(8 + values.nbytes for _, values, _, _, _ in mesh_arrays(mesh))
    marker = data.index(b'<AppendedData encoding="raw">_') + len(b'<AppendedData encoding="raw">_')
    return data[:marker], data[marker + block:], data


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--n", type=int, default=100, help="cells per edge (default 100: 1M cells)")
    parser.add_argument("--runs", type=int, default=7, help="turns of the fast writers")
    parser.add_argument("--slow-runs", type=int, default=3,
                        help="turns of the text writers of the peers (default 3)")
    parser.add_argument("--dir", default="/dev/shm", help="output directory")
    parser.add_argument("--lib", default=DEFAULT_LIB, help="libgridquill.so to load")
    parser.add_argument("--overwrite", action="store_true",
                        help="write each turn over the file of the writer's last turn "
                        "(default: to a fresh name)")
    parser.add_argument("--writers", default="gq_appended,bare,vtk_raw,meshio_binary,gq_text,"
                        "vtk_ascii,meshio_ascii", help="comma-separated subset")
    parser.add_argument("--lib-b", help="a second libgridquill.so (another build) whose text "
                        "writes run as gq_text_b in the same turns")
    parser.add_argument("--no-thp", action="store_true",
                        help="disable transparent huge pages for this process first")
    args = parser.parse_args()
    if args.no_thp:
        disable_thp()

    gq = Gridquill(args.lib)
    mesh = build_mesh(args.n)
    values = value_count(mesh)
    pid = os.getpid()
    path_of = lambda name: os.path.join(args.dir, f"compare-{pid}-{name}.vtu")

    # The bare write writes the very bytes of gridquill's appended file.
    probe = path_of("probe")
    gq.write(mesh, probe, text=False)
    head, tail, expected = split_appended_file(probe, mesh)
    os.unlink(probe)

    wanted = args.writers.split(",")
    writers = {}
    keep = None
    if "gq_appended" in wanted:
        writers["gq_appended"] = lambda p: gq.write(mesh, p, text=False)
    if "bare" in wanted:
        writers["bare"] = bare_writer(mesh, head, tail)
    if "vtk_raw" in wanted or "vtk_ascii" in wanted:
        grid, keep = vtk_grid(mesh)
        if "vtk_raw" in wanted:
            writers["vtk_raw"] = vtk_writer(grid, ascii=False)
    if "meshio_binary" in wanted:
        writers["meshio_binary"] = meshio_writer(mesh, binary=True)
    if "gq_text" in wanted:
        writers["gq_text"] = lambda p: gq.write(mesh, p, text=True)
    if args.lib_b:
        gq_b = Gridquill(args.lib_b)
        writers["gq_text_b"] = lambda p: gq_b.write(mesh, p, text=True)
    if "vtk_ascii" in wanted:
        writers["vtk_ascii"] = vtk_writer(grid, ascii=True)
    if "meshio_ascii" in wanted:
        writers["meshio_ascii"] = meshio_writer(mesh, binary=False)
    slow = {"vtk_ascii", "meshio_ascii"}

    # One warm-up turn each: code pages, first-touch of the writers' own
    # buffers and the allocator's first growth are not part of a write.
    # What it added is reported as cold_KiB (only the first writer to run
    # pays for numpy's and Python's own first growth as well).
    cold = {}
    for name, write in writers.items():
        before = reset_peak()
        write(path_of(name))
        cold[name] = status_kib("VmHWM") - before
        os.unlink(path_of(name))

    seconds = {name: [] for name in writers}
    added = {name: [] for name in writers}
    sizes = {}
    gc.disable()
    order = list(writers.items())
    for turn in range(max(args.runs, args.slow_runs)):
        # Each turn starts with the next writer, so that none always runs
        # right after the same neighbour (and the memory it just gave back).
        shift = turn % len(order)
        for name, write in order[shift:] + order[:shift]:
            if turn >= (args.slow_runs if name in slow else args.runs):
                continue
            path = path_of(name)
            if os.path.exists(path) and not args.overwrite:
                os.unlink(path)
            before = reset_peak()
            start = time.perf_counter()
            write(path)
            elapsed = time.perf_counter() - start
            added[name].append(status_kib("VmHWM") - before)
            seconds[name].append(elapsed)
            sizes[name] = os.path.getsize(path)
            if turn == 0 and name == "bare":
                with open(path, "rb") as f:
                    if f.read() != expected:
                        sys.exit("compare.py: the bare write's file differs from gridquill's")
            if not args.overwrite:
                os.unlink(path)
    gc.enable()
    del keep
    for name in writers:
        if os.path.exists(path_of(name)):
            os.unlink(path_of(name))

    print(f"# n={args.n}: {args.n ** 3} cells, {(args.n + 1) ** 3} points, {values} values, "
          f"raw data {sum(a.nbytes for a in mesh.values()) / 1e6:.1f} MB; dir {args.dir}"
          f"{' (over the last file)' if args.overwrite else ''}; "
          f"load {os.getloadavg()[0]:.2f}; transparent huge pages {'off' if args.no_thp else 'as set'}")
    print(f"{'writer':<14} {'runs':>4} {'median_s':>9} {'min_s':>8} {'max_s':>8} {'max/med':>7} {'file_MB':>8} {'MB/s':>7} "
          f"{'Mvalue/s':>9} {'ns/value':>8} {'added_KiB':>9} {'cold_KiB':>8}")
    median = {}
    for name in writers:
        median[name] = statistics.median(seconds[name])
        print(f"{name:<14} {len(seconds[name]):>4} {median[name]:>9.4f} {min(seconds[name]):>8.4f} "
              f"{max(seconds[name]):>8.4f} {max(seconds[name]) / median[name]:>7.2f} "
              f"{sizes[name] / 1e6:>8.1f} {sizes[name] / 1e6 / median[name]:>7.0f} "
              f"{values / median[name] / 1e6:>9.2f} {median[name] / values * 1e9:>8.2f} "
              f"{statistics.median(added[name]):>9.0f} {cold[name]:>8}")
    print("# ratios of median times, gridquill/peer (below 1: gridquill is faster)")
    for ours, peers in (("gq_appended", ("bare", "vtk_raw", "meshio_binary")),
                        ("gq_text", ("vtk_ascii", "meshio_ascii", "gq_text_b"))):
        for peer in peers:
            if ours in median and peer in median:
                ratio = median[ours] / median[peer]
                print(f"{ours + '/' + peer:<26} {ratio:6.3f}   ({1 / ratio:.2f}x the values/s)")


if __name__ == "__main__":
    main()
