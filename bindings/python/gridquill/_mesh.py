# SPDX-License-Identifier: BSD-3-Clause
"""write_vtu, check, write_pvd and TimeSeries: whole files from numpy arrays
in a few lines, in the style of meshio.

The arguments are turned into views of one mesh (no copy of a numpy array
that is already contiguous, native and of a written type) and handed to the
high-level library, which holds the rules once for every language: it
refuses a mesh that readers would crash on or misread before writing
anything (MeshError, with the library's message), and check() lists every
problem the full rules find.
"""

import ctypes
import os
import threading
import warnings
import weakref

import numpy as np

from . import _hl
from ._cells import (cell_type_numbers, from_blocks, from_meshio, is_blocks, is_mesh,
                     is_per_block, join_blocks)
from ._records import (Attribute, ByteOrder, Error, PvdItem, _int32, _path_bytes,
                       _queue_call, _text_bytes, release_collected, write_pvd_file)

_ROLE_NAMES = {
    "none": Attribute.NONE, "scalars": Attribute.SCALARS, "vectors": Attribute.VECTORS,
    "normals": Attribute.NORMALS, "tensors": Attribute.TENSORS, "tcoords": Attribute.TCOORDS,
}


class MeshError(Error, ValueError):
    """The library refused a mesh. Besides Error's ``function`` and
    ``message`` (the library's text, which names the piece, the array and
    the first index at fault): ``problem``, the gridquill.Problem of the
    full check that the refusal reports (rule, section, array, index), or
    None when the check lists none (a refusal of the arguments)."""

    def __init__(self, function, message, problem=None):
        super().__init__(function, message)
        self.problem = problem
        self.rule = problem.rule if problem else None


def check_name(name, what="array name"):
    """Raises ValueError for a name that a file cannot hold as written:
    empty, or failing the library's one rule of names (gqhlCheckName: UTF-8
    without "&", "<", control characters, tab and line ends included, which
    readers turn into spaces, or both kinds of quote), the rule by which
    the checks take array names and a series its file names. Returns the
    name as bytes. write_pvd checks its file names with this (meshes are
    checked by the library)."""
    raw = name.encode("utf-8", "surrogateescape") if isinstance(name, str) else bytes(name)
    if not raw:
        raise ValueError("%s is empty: VTK's reader rejects such a file" % what)
    if b"\0" in raw:
        raise ValueError("%s %r holds a NUL byte, where the C interface ends it" % (what, raw))
    if not _hl.library().gqhlCheckName(raw):
        reason = _hl.last_error()
        prefix = "gqhlCheckName: "
        raise ValueError("%s %r: %s" % (what, name, reason[len(prefix):]
                                        if reason.startswith(prefix) else reason))
    return raw


def _role(value):
    if isinstance(value, str):
        try:
            return _ROLE_NAMES[value.lower()]
        except KeyError:
            raise ValueError("unknown role %r; use one of %s" % (value, ", ".join(_ROLE_NAMES)))
    return Attribute(value)


def _has_role(value):
    return (isinstance(value, tuple) and len(value) == 2
            and isinstance(value[1], (str, int, np.integer)))


def _fields(data, where, block_sizes=None):
    """name -> array or (array, role) as (name as bytes, array, role). With
    block_sizes, an entry may also be meshio's list of one array per block.
    Counts, names and roles are the library's to check."""
    fields = []
    if data is not None and not hasattr(data, "items"):
        raise TypeError("%s must be a dict of name -> values (or (values, role)), not %s"
                        % (where.replace(" ", "_"), type(data).__name__))
    for name, value in (data or {}).items():
        if _has_role(value):
            values, role = value
            role = _role(role)
        else:
            values, role = value, Attribute.NONE
        raw = _text_bytes(name, "%s name" % where)
        what = "%s %r" % (where, name)
        if is_per_block(values, block_sizes):
            values = join_blocks(values, block_sizes, name)
        try:
            values = np.asarray(values)
        except ValueError as error:
            raise ValueError("%s is not an array: %s" % (what, error)) from None
        if values.ndim > 1 and values.size == 0:
            # Zero components cannot be told: the view's 0 means "the default".
            raise ValueError("%s has no values (shape %s): an array needs at least one "
                             "component" % (what, values.shape))
        if values.dtype.kind not in "biuf":
            raise TypeError("%s holds %s values; gridquill writes integers and real numbers"
                            % (what, values.dtype))
        fields.append((raw, values, role))
    return fields


def _integers(array, name):
    if array.dtype.kind not in "iu":
        raise TypeError("%s must hold integers, not %s" % (name, array.dtype))
    return array if array.dtype in (np.int32, np.int64) else array.astype(np.int64)


def _cells(cells, cell_types):
    """Connectivity, offsets and types from either form of ``cells``."""
    if isinstance(cells, dict):
        if set(cells) != {"connectivity", "offsets"}:
            raise ValueError("cells as a dict takes exactly the keys 'connectivity' and "
                             "'offsets'")
        connectivity, offsets = np.asarray(cells["connectivity"]), np.asarray(cells["offsets"])
        if connectivity.ndim != 1 or offsets.ndim != 1:
            raise ValueError("cells['connectivity'] and cells['offsets'] must be 1-D")
    else:
        try:
            table = np.asarray(cells)
        except ValueError:
            table = None
        if table is None or table.ndim != 2 or table.dtype == object:
            raise ValueError("cells must be a table of equal-length cells (n_cells x "
                             "nodes_per_cell) or {'connectivity': ..., 'offsets': ...}")
        connectivity = table.reshape(-1)
        width = table.shape[1]
        if width == 0:
            raise ValueError("cells is a table of %d cells of no points; a cell has at least "
                             "one point" % table.shape[0])
        offsets = np.arange(width, width * table.shape[0] + 1, width, dtype=np.int64)
    connectivity = _integers(connectivity, "connectivity")
    offsets = _integers(offsets, "offsets")
    if cell_types is None:
        raise TypeError("cell_types is needed with a table or connectivity and offsets "
                        "(cell blocks carry their types)")
    return connectivity, offsets, cell_type_numbers(cell_types, offsets.shape[0])


def _points(points):
    points = np.asarray(points)
    if points.dtype.kind not in "biuf":
        raise TypeError("points hold %s values; coordinates are integers or real numbers"
                        % points.dtype)
    if points.ndim != 2:
        raise ValueError("points must be an (n, 3) or (n, 2) array")
    if points.dtype.kind not in "f" or points.dtype.itemsize not in (4, 8):
        points = points.astype(np.float64)
    if points.shape[1] == 2:
        points = np.hstack([points, np.zeros((points.shape[0], 1), points.dtype)])
    return points


def _view(points, cells=None, cell_types=None, point_data=None, cell_data=None):
    """The MeshView of write_vtu's arguments."""
    if is_mesh(points):
        if any(v is not None for v in (cells, cell_types, point_data, cell_data)):
            raise TypeError("write_vtu(path, mesh) takes the cells and data from the mesh; "
                            "pass nothing else but appended and byte_order")
        arguments = from_meshio(points)
        points, cells = arguments["points"], arguments["cells"]
        cell_types = arguments["cell_types"]
        point_data, cell_data = arguments["point_data"], arguments["cell_data"]
    elif cells is None:
        raise TypeError("write_vtu needs cells, or a meshio.Mesh in place of the points")
    points = _points(points)
    block_sizes = None
    if is_blocks(cells):
        if cell_types is not None:
            raise TypeError("cell blocks carry their types: leave cell_types out")
        connectivity, offsets, types, block_sizes = from_blocks(cells)
    else:
        connectivity, offsets, types = _cells(cells, cell_types)
    # The counts as GqhlMesh states them for every face: the cells are the
    # offsets' (one end a cell), whatever the types say.
    return _hl.MeshView(points.shape[0], offsets.shape[0], points, connectivity, offsets, types,
                        _fields(point_data, "point data"),
                        _fields(cell_data, "cell data", block_sizes))


def _write(path, views, write_options):
    raw_path = _path_bytes(path)
    release_collected()
    table = _hl.meshes(views)
    if _hl.library().gqhlWriteVtu(raw_path, table, len(views), ctypes.byref(write_options)):
        return
    _hl.raise_failure("gqhlWriteVtu", MeshError)


def write_vtu(path, points, cells=None, cell_types=None, point_data=None, cell_data=None,
              appended=True, byte_order=ByteOrder.LITTLE_ENDIAN):
    """Writes one unstructured-grid file with a single piece.

    write_vtu(path, mesh) takes everything from a meshio.Mesh (see
    from_meshio); otherwise:

    points:     (n, 3) array (an (n, 2) array gets z = 0). Float32 and Float64
                are written as they are, other dtypes as Float64.
    cells:      one of
                * meshio's cell blocks: a list of (type, table) pairs (or
                  meshio CellBlock objects), each table with one row of point
                  indices per cell, in meshio's node order; the blocks are
                  written as one piece, in order;
                * a 2-D array (or list of equal-length lists) with one row of
                  point indices per cell, in VTK's node order;
                * a dict {"connectivity": ..., "offsets": ...} of 1-D integer
                  arrays as the file holds them (offsets being the end of each
                  cell in connectivity). (A dict, not a pair: a pair of two
                  cells would read as both.)
    cell_types: with a table or a dict, one cell type for all cells or one
                per cell; a type is meshio's name ("tetra", "hexahedron20")
                or VTK's number (10, 25). Cell blocks carry their own types.
    point_data, cell_data: dict of name -> values, or name -> (values, role)
                with role an Attribute or "scalars", "vectors", "normals",
                "tensors", "tcoords". values has one row per point or cell;
                the components are its shape after the first axis. With cell
                blocks, cell data may also be meshio's list of one array per
                block.
    appended:   True writes every array as raw bytes (every bit kept, and the
                numpy memory is written directly); False writes text, which
                keeps six decimals of floating values and refuses NaN and
                infinities.
    byte_order: ByteOrder of the file.

    Before anything is written the library checks every count, point id,
    offset, cell type and its node count, the components of points and of
    roles, names as the file holds them and values text cannot carry; the
    first problem raises MeshError naming the array and the first index,
    and no file is made.
    """
    view = _view(points, cells, cell_types, point_data, cell_data)
    _write(path, [view], _hl.options(appended, byte_order))


def _piece_view(piece):
    if is_mesh(piece):
        return _view(piece)
    if not isinstance(piece, dict):
        raise TypeError("a piece is a dict of write_vtu's mesh arguments or a meshio.Mesh, "
                        "not %s" % type(piece).__name__)
    return _view(**piece)


def write_pieces(path, pieces, appended=True, byte_order=ByteOrder.LITTLE_ENDIAN):
    """Writes one unstructured-grid file of several pieces, in order. Each
    piece is a meshio.Mesh or a dict of write_vtu's mesh arguments
    (``points``, ``cells``, ``cell_types``, ``point_data``, ``cell_data``).
    Refused as write_vtu refuses, for the first piece at fault."""
    views = [_piece_view(piece) for piece in pieces]
    _write(path, views, _hl.options(appended, byte_order))


def check(points, cells=None, cell_types=None, point_data=None, cell_data=None,
          appended=True, byte_order=ByteOrder.LITTLE_ENDIAN):
    """Every problem the library's full rules find in the mesh that
    write_vtu would write from these arguments (the same ones), as a list
    of gridquill.Problem; nothing is written. A list without errors means
    the mesh passes."""
    view = _view(points, cells, cell_types, point_data, cell_data)
    return _hl.check([view], _hl.options(appended, byte_order))


def check_pieces(pieces, appended=True, byte_order=ByteOrder.LITTLE_ENDIAN):
    """check() for the pieces of write_pieces, as one file: the problems'
    ``piece`` is the index of the piece."""
    views = [_piece_view(piece) for piece in pieces]
    return _hl.check(views, _hl.options(appended, byte_order))


class TimeStepWarning(UserWarning):
    """Two different times of one part are written as the same time step."""


def _stored_time(time):
    # What the collection holds: the time as a 32-bit float.
    return float(np.float32(time))


def _check_times(entries, stacklevel):
    """Warns for each pair of different times of one part that the file
    would hold as one (1e5 and 1e5 + 0.001 are one 32-bit float)."""
    seen = {}
    for time, part, _ in entries:
        earlier = seen.setdefault((part, _stored_time(time)), time)
        if earlier != time:
            warnings.warn("times %r and %r with part=%d are both the 32-bit float %r: a "
                          "collection holds times as 32-bit floats, so readers cannot tell "
                          "the two steps apart" % (earlier, time, part, _stored_time(time)),
                          TimeStepWarning, stacklevel=stacklevel + 1)


def _entry(entry):
    if isinstance(entry, PvdItem):
        return entry.timestep, entry.part, entry.file
    if len(entry) == 2:
        return entry[0], 0, entry[1]
    return tuple(entry)


def write_pvd(path, entries, byte_order=ByteOrder.LITTLE_ENDIAN):
    """Writes a collection file. entries: (time, file) or (time, part, file)
    tuples, in the order to be listed; file names are written as given and
    readers take them relative to the collection file's directory. Times are
    stored as 32-bit floats and written with six decimals, or all in their
    shortest exact form where six decimals would merge two of them; a
    TimeStepWarning warns when two different times of one part are one
    32-bit float."""
    entries = [_entry(entry) for entry in entries]
    _check_times(entries, 2)
    items = []
    try:
        for time, part, file in entries:
            check_name(os.fspath(file), "file name")
            items.append(PvdItem(time, part, file))
        write_pvd_file(path, items, byte_order)
    finally:
        for item in items:
            item.close()


class TimeSeries:
    """Writes one .vtu per time step and part, and the .pvd that lists them,
    through the library's time series:

        with gridquill.TimeSeries("out/flow.pvd") as series:
            for t in times:
                series.write(t, points, cells, 12, point_data={"T": T})
                # or series.write(t, mesh) for a meshio.Mesh

    Step files are written next to the .pvd as "<stem>-<step>-<part>.vtu"
    (the .pvd's name without extension, the step number of the time, four
    digits at least, and the part). The same (time, part) again replaces
    its entry and writes its file again; a time that differs from a listed
    one but is the same 32-bit float (all a .pvd holds) raises Error and
    writes nothing. A mesh without cells writes no file and lists nothing
    for that part at that time.

    The .pvd is rewritten whole after a step unless the last rewrite was
    less than ``rewrite_interval`` seconds ago (1 s by default; 0 rewrites
    after every step), and always by flush() and close(): the file on disk
    is always a whole collection.

    Restarts: ``TimeSeries.resume(pvd_path, restart_time)`` continues the
    series of an existing .pvd (or starts one where there is none).

    ``cells_unchanged=True`` says that the cells of every step are those of
    a step before: cells this thread's checks took before, by the same
    buffers and counts, are not read again (GQHL_CELLS_UNCHANGED in
    gridquill_hl.h); any other cells are checked in full. It pays only
    where the face passes the host's own arrays, unconverted: cells given as
    {"connectivity": ..., "offsets": ...} of int32 or int64 and cell types as
    one uint8 array per cell, the same arrays at every step, changed by no
    one in between.

    A series is used by one thread at a time; its calls are serialised.
    """

    def __init__(self, pvd_path, appended=True, byte_order=ByteOrder.LITTLE_ENDIAN,
                 rewrite_interval=None, cells_unchanged=False):
        self._open("gqhlSeriesCreate", pvd_path, None, appended, byte_order, rewrite_interval,
                   cells_unchanged)

    @classmethod
    def resume(cls, pvd_path, restart_time, appended=True, byte_order=ByteOrder.LITTLE_ENDIAN,
               rewrite_interval=None):
        """Continues the series of pvd_path after a restart at restart_time:
        keeps the listed entries whose time, as the 32-bit float the file
        holds, is below restart_time and drops the others (their files stay
        on disk); new steps never write a kept entry's file. The .pvd is
        rewritten with the kept entries before this returns. A missing
        pvd_path starts a new series (numbered above any step files already
        there); an empty or unreadable one, or one with entries that have a
        "group" or "name", raises Error and is left as it is. A process
        killed at any moment loses no step whose write returned: the series
        journals each entry beside the .pvd, and resume replays it.

            series = gridquill.TimeSeries.resume("out/flow.pvd", t_restart)
            with series:
                for t in times_from(t_restart):
                    series.write(t, points, cells, 12, point_data={"T": T})
        """
        self = object.__new__(cls)
        self._open("gqhlSeriesResume", pvd_path, float(restart_time), appended, byte_order,
                   rewrite_interval)
        return self

    def _open(self, function, pvd_path, restart_time, appended, byte_order, rewrite_interval,
              cells_unchanged=False):
        self.path = os.fspath(pvd_path)
        self.directory = os.path.dirname(self.path)
        self.appended = appended
        self.byte_order = byte_order
        self._lock = threading.RLock()
        self._entries = []
        self._options = _hl.options(appended, byte_order, cells_unchanged)
        handle = ctypes.c_void_p()
        arguments = (_path_bytes(self.path),) + (() if restart_time is None else (restart_time,))
        _hl.call(function, *arguments, ctypes.byref(self._options), ctypes.byref(handle))
        self._handle = handle
        # Forgotten series are closed (and their .pvd written) before the
        # next gridquill call, never in the middle of one.
        self._finalizer = weakref.finalize(self, _queue_call, _hl.library().gqhlSeriesClose,
                                           handle.value)
        if rewrite_interval is not None:
            self._call("gqhlSeriesSetRewriteInterval", float(rewrite_interval))

    def _call(self, function, *arguments):
        release_collected()
        if not self._finalizer.alive:
            raise ValueError("the TimeSeries of %r is closed" % (self.path,))
        lib = _hl.library()
        if getattr(lib, function)(self._handle, *arguments):
            return
        message = lib.gqhlSeriesErrorMessage(self._handle)
        raise Error(function, message.decode("utf-8", "replace") if message
                    else "no message was recorded")

    def _step_name(self, time, part):
        length = ctypes.c_uint64()
        self._call("gqhlSeriesStepFileName", time, part, None, 0, ctypes.byref(length))
        buffer = ctypes.create_string_buffer(length.value + 1)
        self._call("gqhlSeriesStepFileName", time, part, buffer, len(buffer),
                   ctypes.byref(length))
        return os.fsdecode(buffer.value)

    def write(self, time, points, cells=None, cell_types=None, point_data=None, cell_data=None,
              part=0):
        """Writes the step file of (time, part) and lists it. The mesh
        arguments are those of write_vtu (a meshio.Mesh in place of points
        included); a refused mesh raises MeshError. Returns the step file's
        path, or None for a mesh without cells (nothing written)."""
        time, part = float(time), _int32(part, "part")
        view = _view(points, cells, cell_types, point_data, cell_data)
        with self._lock:
            parts = (ctypes.c_int32 * 1)(part)
            try:
                self._call("gqhlSeriesWrite", time, _hl.meshes([view]), parts, 1)
            except Error as error:
                problem = _hl.series_refusal(self._handle)
                if problem is None:
                    raise
                raise MeshError(error.function, error.message, problem) from None
            # Asked after the step: a refused step takes no step number.
            name = self._step_name(time, part)
        return os.path.join(self.directory, name) if view.mesh.nrCells else None

    def add(self, time, file, part=0):
        """Lists a data-set file written otherwise (a name relative to the
        .pvd's directory) as (time, part)."""
        with self._lock:
            self._call("gqhlSeriesAdd", float(time), _int32(part, "part"),
                       _text_bytes(os.fspath(file), "file name"))

    @property
    def entries(self):
        """The listed (time, part, file) entries, in the .pvd's order (also
        after close())."""
        with self._lock:
            if not self._finalizer.alive:
                return list(self._entries)
            lib = _hl.library()
            found = []
            time, part, file = ctypes.c_double(), ctypes.c_int32(), ctypes.c_char_p()
            for i in range(lib.gqhlSeriesSize(self._handle)):
                if not lib.gqhlSeriesEntry(self._handle, i, ctypes.byref(time),
                                           ctypes.byref(part), ctypes.byref(file)):
                    raise Error("gqhlSeriesEntry", "entry %d cannot be read" % i)
                found.append((time.value, part.value, os.fsdecode(file.value)))
            return found

    def refuse_repeats(self, refuse=True):
        """With refuse, a step of a (time, part) the series has already
        (written, listed or kept at a restart) raises Error and writes
        nothing: a solver stuck on one time fails loudly. By default such a
        step replaces its entry and writes its file again."""
        with self._lock:
            self._call("gqhlSeriesSetRepeats",
                       _hl.REPEATS_REFUSED if refuse else _hl.REPEATS_REPLACE)

    def flush(self):
        """Rewrites the .pvd now with every entry listed so far."""
        with self._lock:
            self._call("gqhlSeriesFlush")

    def close(self):
        """Rewrites the .pvd if entries changed and frees the series; later
        calls do nothing."""
        with self._lock:
            if not self._finalizer.alive:
                return
            self._entries = self.entries
            self._finalizer.detach()
            release_collected()
            lib = _hl.library()
            if not lib.gqhlSeriesClose(self._handle):
                raise Error("gqhlSeriesClose", _hl.last_error())

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
