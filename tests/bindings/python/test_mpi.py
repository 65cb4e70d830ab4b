# SPDX-License-Identifier: BSD-3-Clause
"""gridquill.mpi on the ranks mpirun starts (run through mpi_launch.py):
the collective file holds the bytes that write_pieces writes of every rank's
piece from one process, a failure on one rank raises on every rank, and the
series lists one file per step. Exits 1 on any rank's failure."""
import os
import sys

import numpy as np
from mpi4py import MPI

import gridquill
import gridquill.mpi

comm = MPI.COMM_WORLD
rank, ranks = comm.Get_rank(), comm.Get_size()
failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)
        print("rank %d: FAILED: %s" % (rank, what), file=sys.stderr)


def piece(r):
    """Rank r's mesh: r + 1 triangles in a row; rank 1 has none."""
    if r == 1:
        return None
    cells = r + 1
    points = np.array([[i, i % 2, r] for i in range(cells + 2)], dtype=np.float64)
    triangles = np.array([[i, i + 1, i + 2] for i in range(cells)], dtype=np.int64)
    return dict(points=points, cells=triangles, cell_types="triangle",
                point_data={"T": np.arange(cells + 2, dtype=np.float32) + r})


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(directory):
    path = os.path.join(directory, "py.vtu")
    mine = piece(rank) or {"points": None}
    for appended in (True, False):
        gridquill.mpi.write_vtu(comm, path, appended=appended,
                                byte_order=gridquill.ByteOrder.BIG_ENDIAN, **mine)
        comm.Barrier()
        if rank == 0:
            serial = os.path.join(directory, "serial.vtu")
            pieces = [p for p in (piece(r) for r in range(ranks)) if p is not None]
            gridquill.write_pieces(serial, pieces, appended=appended,
                                   byte_order=gridquill.ByteOrder.BIG_ENDIAN)
            expect(read(path) == read(serial), "the collective file equals write_pieces' (appended=%s)"
                   % appended)
        comm.Barrier()

    if ranks > 1:
        other = os.path.join(directory, "other.vtu") if rank == ranks - 1 else path
        try:
            gridquill.mpi.write_vtu(comm, other, **mine)
            expect(False, "another name on the last rank raises")
        except gridquill.Error as error:
            expect("differs from rank 0's" in str(error), "the error names the cause: %s" % error)

    pvd = os.path.join(directory, "flow.pvd")
    with gridquill.mpi.TimeSeries(comm, pvd) as series:
        for time in (0.0, 0.5):
            series.write(time, **mine)
    comm.Barrier()
    # The entries stay readable after close, as every face's series keeps
    # them: rank 0's list, none elsewhere.
    listed = [(0.0, 0, "flow-0000-0.vtu"), (0.5, 0, "flow-0001-0.vtu")] if rank == 0 else []
    expect(series.entries == listed, "the entries after close: %r" % (series.entries,))
    if rank == 0:
        text = read(pvd).decode()
        expect('timestep="0.500000" part="0" file="flow-0001-0.vtu"' in text, "the series:\n" + text)
    total = comm.allreduce(len(failures))
    if rank == 0:
        print("test_mpi on %d ranks: %d failures" % (ranks, total))
    return 0 if total == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
