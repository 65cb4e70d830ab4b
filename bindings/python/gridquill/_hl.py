# SPDX-License-Identifier: BSD-3-Clause
"""libgridquill_hl through ctypes: its structures, its functions, and mesh
views over numpy arrays.

The high-level library holds the rules of a mesh, the one-call write and the
time series once for every language; this module only builds its views
(GqhlMesh over the numpy arrays, nothing copied) and turns a false result
into gridquill.Error with the library's message. It is loaded after the
core, which it needs (see _native.load_hl).
"""

import collections
import ctypes
import numbers

import numpy as np

from . import _native
from ._records import ByteOrder, DataType, Error, _NUMPY_TYPES, data_type_of, release_collected


class GqhlArray(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_uint64),
                ("type", ctypes.c_int32), ("components", ctypes.c_int32)]


class GqhlField(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("values", GqhlArray),
                ("attribute", ctypes.c_int32), ("reserved", ctypes.c_int32)]


class GqhlMesh(ctypes.Structure):
    _fields_ = [("nrPoints", ctypes.c_uint64), ("nrCells", ctypes.c_uint64),
                ("points", GqhlArray), ("connectivity", GqhlArray),
                ("offsets", GqhlArray), ("types", GqhlArray),
                ("pointFields", ctypes.POINTER(GqhlField)), ("nrPointFields", ctypes.c_uint64),
                ("cellFields", ctypes.POINTER(GqhlField)), ("nrCellFields", ctypes.c_uint64)]


class GqhlWriteOptions(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int32), ("byteOrder", ctypes.c_uint32)]


class GqhlProblem(ctypes.Structure):
    _fields_ = [("severity", ctypes.c_int32), ("refuses", ctypes.c_int32),
                ("rule", ctypes.c_char_p), ("piece", ctypes.c_uint64),
                ("section", ctypes.c_char_p), ("array", ctypes.c_char_p),
                ("index", ctypes.c_uint64), ("message", ctypes.c_char_p),
                ("description", ctypes.c_char_p)]


class GqhlCellType(ctypes.Structure):
    _fields_ = [("vtkType", ctypes.c_uint32), ("nodes", ctypes.c_int32),
                ("name", ctypes.c_char_p), ("meshioName", ctypes.c_char_p),
                ("meshioOrder", ctypes.POINTER(ctypes.c_int32))]


FORMAT_APPENDED = 0
FORMAT_TEXT = 1
CELLS_UNCHANGED = 0x100
SEVERITY_WARNING = 0
SEVERITY_ERROR = 1
NONE = 2**64 - 1
ERROR_NONE = 0
ERROR_CALL = 1
ERROR_REFUSAL = 2
ERROR_FILE = 3
ERROR_MEMORY = 4
THREADS_PROCESS = 0
THREADS_THREAD_DEFAULT = 1
REPEATS_REPLACE = 0
REPEATS_REFUSED = 1

_p = ctypes.POINTER
_u64, _i32, _u32, _dbl = ctypes.c_uint64, ctypes.c_int32, ctypes.c_uint32, ctypes.c_double
_str, _ptr = ctypes.c_char_p, ctypes.c_void_p
_bool = ctypes.c_bool

# name: (result, argument types), as include/gridquill_hl.h declares them.
PROTOTYPES = {
    "gqhlGetLastErrorMessage": (_bool, (_p(_str),)),
    "gqhlCheck": (_bool, (_p(GqhlMesh), _u64, _p(GqhlWriteOptions), _p(_ptr))),
    "gqhlReportFree": (None, (_ptr,)),
    "gqhlReportSize": (_u64, (_ptr,)),
    "gqhlReportCount": (_u64, (_ptr, _i32)),
    "gqhlReportProblem": (_bool, (_ptr, _u64, _p(GqhlProblem))),
    "gqhlWriteVtu": (_bool, (_str, _p(GqhlMesh), _u64, _p(GqhlWriteOptions))),
    "gqhlCheckForWrite": (_bool, (_p(GqhlMesh), _u64, _p(GqhlWriteOptions))),
    "gqhlSeriesCreate": (_bool, (_str, _p(GqhlWriteOptions), _p(_ptr))),
    "gqhlSeriesResume": (_bool, (_str, _dbl, _p(GqhlWriteOptions), _p(_ptr))),
    "gqhlSeriesSetRewriteInterval": (_bool, (_ptr, _dbl)),
    "gqhlSeriesWrite": (_bool, (_ptr, _dbl, _p(GqhlMesh), _p(_i32), _u64)),
    "gqhlSeriesWriteFile": (_bool, (_ptr, _dbl, _p(GqhlMesh), _i32)),
    "gqhlSeriesAdd": (_bool, (_ptr, _dbl, _i32, _str)),
    "gqhlSeriesStepFileName": (_bool, (_ptr, _dbl, _i32, _str, _u64, _p(_u64))),
    "gqhlSeriesFlush": (_bool, (_ptr,)),
    "gqhlSeriesSize": (_u64, (_ptr,)),
    "gqhlSeriesEntry": (_bool, (_ptr, _u64, _p(_dbl), _p(_i32), _p(_str))),
    "gqhlSeriesErrorMessage": (_str, (_ptr,)),
    "gqhlSeriesClose": (_bool, (_ptr,)),
    "gqhlCellTypeCount": (_u64, ()),
    "gqhlCellTypeAt": (_bool, (_u64, _p(GqhlCellType))),
    "gqhlCellType": (_bool, (_u32, _p(GqhlCellType))),
    "gqhlCellTypeByMeshioName": (_bool, (_str, _p(GqhlCellType))),
    "gqhlCollectionRead": (_bool, (_str, _p(_ptr))),
    "gqhlCollectionSize": (_u64, (_ptr,)),
    "gqhlCollectionEntry": (_bool, (_ptr, _u64, _p(_dbl), _p(_i32), _p(_str))),
    "gqhlCollectionFree": (None, (_ptr,)),
    # The lock of faces without one of their own; Python has its own.
    "gqhlFaceLock": (_bool, ()),
    "gqhlFaceUnlock": (None, ()),
    "gqhlSeriesSetRepeats": (_bool, (_ptr, _i32)),
    "gqhlSetThreads": (_bool, (_i32, _u32, _p(_u32))),
    "gqhlGetLastRefusal": (_bool, (_p(GqhlProblem),)),
    "gqhlCheckName": (_bool, (_str,)),
    "gqhlGetLastErrorKind": (_i32, ()),
    "gqhlSeriesGetLastRefusal": (_bool, (_ptr, _p(GqhlProblem))),
    "gqhlSeriesAddStep": (_bool, (_ptr, _dbl, _p(_i32), _p(_str), _u64)),
}


def declare(library):
    for name, (result, argtypes) in PROTOTYPES.items():
        # A library without a function fails where that function is used
        # (AttributeError), not at load.
        try:
            function = getattr(library, name)
        except AttributeError:
            continue
        function.argtypes = list(argtypes)
        function.restype = result
    return library


def library():
    return _native.hl_library()


def _text(raw):
    return None if raw is None else raw.decode("utf-8", "replace")


def last_error():
    message = ctypes.c_char_p()
    if library().gqhlGetLastErrorMessage(ctypes.byref(message)) and message.value:
        return message.value.decode("utf-8", "replace")
    return "no message was recorded"


def last_refusal():
    """The Problem that refused the calling thread's last failed call, or
    None when that failure was no refusal."""
    found = GqhlProblem()
    if not library().gqhlGetLastRefusal(ctypes.byref(found)):
        return None
    return _problem(found)


def series_refusal(handle):
    """The Problem that refused the last failed step of the series `handle`,
    or None when that failure was no refusal of its mesh."""
    found = GqhlProblem()
    if not library().gqhlSeriesGetLastRefusal(handle, ctypes.byref(found)):
        return None
    return _problem(found)


class FileError(Error, OSError):
    """A write the file system refused (a missing directory, no
    permission, a full disk): a gridquill.Error and an OSError, with the
    library's message."""

    def __init__(self, function, message):
        Error.__init__(self, function, message)


def raise_failure(function, refused):
    """Raises the calling thread's last failure as the library classes it:
    `refused` (a MeshError) with its problem for a refused mesh, FileError
    for the file, MemoryError, or Error."""
    message = last_error()
    kind = library().gqhlGetLastErrorKind()
    problem = last_refusal() if kind == ERROR_REFUSAL else None
    if problem is not None:
        raise refused(function, message, problem)
    if kind == ERROR_FILE:
        raise FileError(function, message)
    if kind == ERROR_MEMORY:
        raise MemoryError(message)
    raise Error(function, message)


def call(function, *arguments):
    """Calls a gqhl function without a handle; a false result raises Error
    with the calling thread's last error."""
    release_collected()
    if getattr(library(), function)(*arguments):
        return
    raise Error(function, last_error())


def set_threads(threads, *, this_thread=False):
    """Sets how many threads the checks of one call (check, write_vtu, a
    TimeSeries step) may use, the calling one included, and returns the
    setting it replaced (None for none), so that it can be put back:

        before = gridquill.set_threads(1)
        ...
        gridquill.set_threads(before)

    1 starts no thread; more than 64 count as 64; None (or 0) clears the
    setting. It holds for every thread of the process and overrides the
    GRIDQUILL_THREADS environment variable; with this_thread=True it is the
    calling thread's own default instead, used only where the process has
    no setting. Without any, the checks use the processors the process may
    run on, at most four. Only arrays of 2**19 values or more are split,
    and the threads end before the call returns (the GIL is released
    meanwhile)."""
    if threads is None:
        threads = 0
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError("set_threads: threads must be an int or None, not %s"
                        % type(threads).__name__)
    threads = int(threads)
    if threads < 0:
        raise ValueError("set_threads: threads must be 0 or more, not %d" % threads)
    # ctypes would wrap a count past 32 bits, 2**32 to 0 (no setting).
    threads = min(threads, 2**32 - 1)
    scope = THREADS_THREAD_DEFAULT if this_thread else THREADS_PROCESS
    previous = ctypes.c_uint32()
    call("gqhlSetThreads", scope, threads, ctypes.byref(previous))
    return previous.value or None


# ---------------------------------------------------------------------------
# Views

def array_view(values, data_type=None):
    """A GqhlArray over values and the numpy array it points into: values
    as they are when C-contiguous, of native order and one of the ten types
    (bool viewed as UINT8), else one converted copy. The caller keeps the
    returned array alive for as long as the view is used."""
    source = np.asarray(values)
    if data_type is None:
        data_type = data_type_of(source.dtype)
    data_type = DataType(data_type)
    if source.dtype.kind == "b" and data_type == DataType.UINT8:
        source = source.view(np.uint8)
    array = np.ascontiguousarray(source, dtype=_NUMPY_TYPES[data_type])
    components = int(np.prod(array.shape[1:], dtype=np.int64)) if array.ndim > 1 else 1
    if components > 2**31 - 1:
        raise OverflowError("more components per tuple than an int32 holds")
    return GqhlArray(array.ctypes.data if array.size else None, array.size, int(data_type),
                     components), array


class MeshView:
    """A GqhlMesh over numpy arrays. ``fields`` are (name as bytes, values,
    role) triples; the view holds every array and name it points to."""

    def __init__(self, number_of_points, number_of_cells, points, connectivity, offsets, types,
                 point_fields=(), cell_fields=()):
        self._keep = []
        mesh = GqhlMesh()
        mesh.nrPoints = number_of_points
        mesh.nrCells = number_of_cells
        for slot, values in (("points", points), ("connectivity", connectivity),
                             ("offsets", offsets), ("types", types)):
            view, kept = array_view(values)
            self._keep.append(kept)
            setattr(mesh, slot, view)
        mesh.pointFields, mesh.nrPointFields = self._fields(point_fields)
        mesh.cellFields, mesh.nrCellFields = self._fields(cell_fields)
        self.mesh = mesh

    def _fields(self, fields):
        fields = list(fields)
        if not fields:
            return None, 0
        table = (GqhlField * len(fields))()
        for slot, (name, values, role) in zip(table, fields):
            view, kept = array_view(values)
            self._keep += [kept, name]
            slot.name = name
            slot.values = view
            slot.attribute = int(role)
        self._keep.append(table)
        return ctypes.cast(table, ctypes.POINTER(GqhlField)), len(fields)


def options(appended, byte_order, cells_unchanged=False):
    # An unknown order is the caller's ValueError here, before any call.
    return GqhlWriteOptions((FORMAT_APPENDED if appended else FORMAT_TEXT) |
                            (CELLS_UNCHANGED if cells_unchanged else 0),
                            int(ByteOrder(byte_order)))


def meshes(views):
    """A C array of the views' GqhlMesh (the views stay the caller's)."""
    return (GqhlMesh * len(views))(*[view.mesh for view in views])


# ---------------------------------------------------------------------------
# Checks

Problem = collections.namedtuple(
    "Problem", "severity rule piece section array index message description refuses")
Problem.__doc__ = """One problem gridquill.check found: severity ("error" or
"warning"), rule (the identifier gridquill-check prints), piece and index
(None where the problem has none), section ("Points", "Cells", "PointData",
"CellData" or ""), array (its name as the file holds it, or ""), message,
description (place and message in one line) and refuses (True when
write_vtu refuses a mesh with it: every error and a few warnings)."""


def _problem(p):
    return Problem(
        "error" if p.severity == SEVERITY_ERROR else "warning", _text(p.rule),
        None if p.piece == NONE else p.piece, _text(p.section), _text(p.array),
        None if p.index == NONE else p.index, _text(p.message), _text(p.description),
        bool(p.refuses))


def check(views, write_options):
    report = ctypes.c_void_p()
    table = meshes(views)
    call("gqhlCheck", table, len(views), ctypes.byref(write_options), ctypes.byref(report))
    lib = library()
    try:
        problems = []
        for i in range(lib.gqhlReportSize(report)):
            p = GqhlProblem()
            if not lib.gqhlReportProblem(report, i, ctypes.byref(p)):
                raise Error("gqhlReportProblem", last_error())
            problems.append(_problem(p))
        return problems
    finally:
        lib.gqhlReportFree(report)


# ---------------------------------------------------------------------------
# Cell types

CellType = collections.namedtuple("CellType", "vtk_type nodes name meshio_name meshio_order")
CellType.__doc__ = """A VTK cell type as the library knows it: number, node
count (None for any number), VTK's name, meshio's name (None where meshio
has none) and meshio's node order (VTK node k is meshio node
meshio_order[k]; None where the orders agree)."""


def _cell_type(info):
    nodes = None if info.nodes < 0 else info.nodes
    order = None
    if info.meshioOrder and nodes is not None:
        order = tuple(info.meshioOrder[k] for k in range(nodes))
    return CellType(info.vtkType, nodes, _text(info.name), _text(info.meshioName), order)


def cell_types():
    """Every cell type of the library's table, in rising number."""
    lib = library()
    found = []
    for i in range(lib.gqhlCellTypeCount()):
        info = GqhlCellType()
        call("gqhlCellTypeAt", i, ctypes.byref(info))
        found.append(_cell_type(info))
    return found
