# SPDX-License-Identifier: BSD-3-Clause
"""gridquill with MPI (mpi4py): one .vtu file per step from every rank.

    from mpi4py import MPI
    import gridquill.mpi

    gridquill.mpi.write_vtu(MPI.COMM_WORLD, "out/step.vtu", points, cells, "hexahedron",
                            point_data={"T": t})

    with gridquill.mpi.TimeSeries(MPI.COMM_WORLD, "out/flow.pvd", files=1) as series:
        for time in times:
            series.write(time, points, cells, "hexahedron", point_data={"T": t})

Every call is collective over the communicator: each rank makes it with its
own mesh (the arguments of gridquill.write_vtu), and each returns on every
rank or raises on every rank, with the words of the first rank that failed.
A rank with nothing to write passes points=None (or a mesh of no cells): it
contributes no piece. The file holds every rank's piece in rank order, the
bytes that gridquill.write_pieces writes of them from one process.

Needs Debian's python3-mpi4py and the MPI companion libgridquill_mpi (found
beside the high-level library, or named by GRIDQUILL_MPI_LIBRARY).
"""

import ctypes
import os
import threading

from . import _hl, _mesh, _native
from ._records import ByteOrder, Error

MPI_ENVIRONMENT_VARIABLE = "GRIDQUILL_MPI_LIBRARY"
_SONAME = "libgridquill_mpi.so.0"
_lock = threading.Lock()
_library = None

_p = ctypes.POINTER
_u64, _i32, _u32, _dbl = ctypes.c_uint64, ctypes.c_int32, ctypes.c_uint32, ctypes.c_double
_str, _ptr, _bool, _fint = ctypes.c_char_p, ctypes.c_void_p, ctypes.c_bool, ctypes.c_int

# The entry points that take a Fortran communicator handle (comm.py2f()),
# so that no MPI_Comm of C crosses ctypes.
PROTOTYPES = {
    "gqmpiGetLastErrorMessage": (_bool, (_p(_str),)),
    "gqmpiWriteVtuFileCollectiveF": (_bool, (_fint, _p(_hl.GqhlMesh), _u64, _i32, _u32, _str)),
    "gqmpiSeriesCreateF": (_bool, (_fint, _str, _p(_hl.GqhlWriteOptions), _u32, _p(_ptr))),
    "gqmpiSeriesResumeF": (_bool, (_fint, _str, _dbl, _p(_hl.GqhlWriteOptions), _u32, _p(_ptr))),
    "gqmpiSeriesWrite": (_bool, (_ptr, _dbl, _p(_hl.GqhlMesh), _u64)),
    "gqmpiSeriesFlush": (_bool, (_ptr,)),
    "gqmpiSeriesClose": (_bool, (_ptr,)),
    "gqmpiSeriesErrorMessage": (_str, (_ptr,)),
    "gqmpiSeriesSize": (_u64, (_ptr,)),
    "gqmpiSeriesEntry": (_bool, (_ptr, _u64, _p(_dbl), _p(_i32), _p(_str))),
}


def _candidates():
    named = os.environ.get(MPI_ENVIRONMENT_VARIABLE)
    if named:
        return [named]
    hl = getattr(_native.hl_library(), "_name", None)
    places = []
    if hl and os.path.dirname(hl):
        hl_dir = os.path.dirname(os.path.realpath(hl))
        places += [hl_dir, os.path.join(os.path.dirname(hl_dir), "mpi")]
    found = [os.path.join(d, _SONAME) for d in places]
    return [p for p in found if os.path.exists(p)] + [_SONAME]


def library():
    """The MPI companion, loaded on first use (after the high-level library)."""
    global _library
    if _library is not None:
        return _library
    with _lock:
        if _library is not None:
            return _library
        tried = []
        for candidate in _candidates():
            try:
                loaded = ctypes.CDLL(candidate)
            except OSError as error:
                tried.append("%s (%s)" % (candidate, error))
                continue
            for name, (result, argtypes) in PROTOTYPES.items():
                function = getattr(loaded, name)
                function.argtypes = list(argtypes)
                function.restype = result
            _library = loaded
            return _library
        raise OSError("cannot load the gridquill MPI companion; tried: " + "; ".join(tried)
                      + ". Set %s to the path of libgridquill_mpi." % MPI_ENVIRONMENT_VARIABLE)


def _last_error():
    message = ctypes.c_char_p()
    if library().gqmpiGetLastErrorMessage(ctypes.byref(message)) and message.value:
        return message.value.decode("utf-8", "replace")
    return "no message was recorded"


class _RankCall:
    """This rank's views. What fails here fails on this rank only: the rank
    still takes part in the collective call with nothing to write, which
    fails the call everywhere, and then raises its own error."""

    def __init__(self, points, mesh_arguments, path=None):
        self.error = None
        self.views = []
        self.path = None
        try:
            if path is not None:
                self.path = _mesh._path_bytes(path)
            if points is not None:
                self.views = [_mesh._view(points, **mesh_arguments)]
        except Exception as error:  # noqa: BLE001 -- raised after the collective call
            self.error = error
            self.views = []
            self.path = None
        self.table = _hl.meshes(self.views) if self.views else None

    def raise_failure(self, function):
        if self.error is not None:
            raise self.error
        raise Error(function, _last_error())


def _handle(comm):
    try:
        return comm.py2f()
    except AttributeError:
        raise TypeError("comm must be an mpi4py communicator, not %s" % type(comm).__name__)


def write_vtu(comm, path, points, cells=None, cell_types=None, point_data=None, cell_data=None,
              appended=True, byte_order=ByteOrder.LITTLE_ENDIAN):
    """Writes one .vtu of every rank's mesh (collective over comm); the old
    file is kept whole after a failure on any rank."""
    _native.library()
    call = _RankCall(points, dict(cells=cells, cell_types=cell_types, point_data=point_data,
                                  cell_data=cell_data), path)
    options = _hl.options(appended, byte_order)
    ok = library().gqmpiWriteVtuFileCollectiveF(
        _handle(comm), call.table, len(call.views), options.format, options.byteOrder, call.path)
    if not ok or call.error is not None:
        call.raise_failure("writeVtuFileCollective")


class TimeSeries:
    """A time series written by every rank of comm: each step as `files`
    files (the ranks in that many contiguous groups, part = group), listed
    by rank 0 in pvd_path under the high-level library's series rules."""

    def __init__(self, comm, pvd_path, files=1, appended=True,
                 byte_order=ByteOrder.LITTLE_ENDIAN, _restart_time=None):
        self._series = ctypes.c_void_p()
        self._entries = []
        local = None
        try:
            raw = _mesh._path_bytes(pvd_path)
        except Exception as error:  # noqa: BLE001 -- raised after the collective call
            raw, local = None, error
        options = _hl.options(appended, byte_order)
        lib = library()
        if _restart_time is None:
            ok = lib.gqmpiSeriesCreateF(_handle(comm), raw, ctypes.byref(options), files,
                                        ctypes.byref(self._series))
        else:
            ok = lib.gqmpiSeriesResumeF(_handle(comm), raw, float(_restart_time),
                                        ctypes.byref(options), files, ctypes.byref(self._series))
        if local is not None:
            self.close()
            raise local
        if not ok:
            raise Error("gqmpiSeriesResume" if _restart_time is not None else "gqmpiSeriesCreate",
                        _last_error())

    @classmethod
    def resume(cls, comm, pvd_path, restart_time, files=1, appended=True,
               byte_order=ByteOrder.LITTLE_ENDIAN):
        """Continues the series of an existing .pvd after a restart at
        restart_time (see gridquill.TimeSeries.resume)."""
        return cls(comm, pvd_path, files, appended, byte_order, _restart_time=restart_time)

    def write(self, time, points, cells=None, cell_types=None, point_data=None, cell_data=None):
        """Writes this rank's mesh into the step of `time` (collective)."""
        call = _RankCall(points, dict(cells=cells, cell_types=cell_types, point_data=point_data,
                                      cell_data=cell_data))
        if not library().gqmpiSeriesWrite(self._handle(), float(time), call.table,
                                          len(call.views)) or call.error is not None:
            call.raise_failure("gqmpiSeriesWrite")

    def flush(self):
        if not library().gqmpiSeriesFlush(self._handle()):
            raise Error("gqmpiSeriesFlush", _last_error())

    @property
    def entries(self):
        """The listed (time, part, file) entries, in the .pvd's order (also
        after close()), on rank 0, which lists them; [] on the other ranks.
        Not collective."""
        if self._series.value is None:
            return list(self._entries)
        lib = library()
        found = []
        time, part, file = ctypes.c_double(), ctypes.c_int32(), ctypes.c_char_p()
        for i in range(lib.gqmpiSeriesSize(self._series)):
            if not lib.gqmpiSeriesEntry(self._series, i, ctypes.byref(time), ctypes.byref(part),
                                        ctypes.byref(file)):
                message = lib.gqmpiSeriesErrorMessage(self._series)
                raise Error("gqmpiSeriesEntry", message.decode("utf-8", "replace") if message
                            else "entry %d cannot be read" % i)
            found.append((time.value, part.value, os.fsdecode(file.value)))
        return found

    def close(self):
        """Lists the last steps and frees the series (collective); entries
        stay readable."""
        if self._series.value is not None:
            self._entries = self.entries
        series, self._series = self._series, ctypes.c_void_p()
        if series.value is not None and not library().gqmpiSeriesClose(series):
            raise Error("gqmpiSeriesClose", _last_error())

    def _handle(self):
        if self._series.value is None:
            raise Error("gqmpiSeriesWrite", "the series is closed")
        return self._series

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
        return False
