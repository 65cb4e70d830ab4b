# SPDX-License-Identifier: BSD-3-Clause
"""write_vtu, write_pvd and TimeSeries: whole files from numpy arrays in a
few lines, in the style of meshio.

These helpers refuse input that the library would write faithfully but that
readers take differently (see ``check_name``): an empty array name, names
that are not well-formed inside an XML attribute, a "," in the name of an
array with a role, and two arrays of one role in the same section.
"""

import os
import warnings

import numpy as np

from ._cells import (cell_type_numbers, from_blocks, from_meshio, is_blocks, is_mesh,
                     is_per_block, join_blocks)
from ._records import (Attribute, ByteOrder, DataArray, Piece, PvdItem,
                       write_pvd_file, write_vtu_file)

_ROLE_NAMES = {
    "none": Attribute.NONE, "scalars": Attribute.SCALARS, "vectors": Attribute.VECTORS,
    "normals": Attribute.NORMALS, "tensors": Attribute.TENSORS, "tcoords": Attribute.TCOORDS,
}


def check_name(name, what="array name"):
    """Raises ValueError for a name that XML readers or VTK would not take
    back as written: empty, not UTF-8, holding "&", "<", both kinds of quote,
    or control characters other than tab. Returns the name as bytes."""
    raw = name.encode("utf-8") if isinstance(name, str) else bytes(name)
    if not raw:
        raise ValueError("%s is empty: VTK's reader rejects such a file" % what)
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        raise ValueError("%s %r is not UTF-8: XML readers reject the file" % (what, raw)) from None
    bad = [c for c in "&<" if c in text]
    if '"' in text and "'" in text:
        bad.append("both kinds of quote")
    bad += ["control character %r" % c for c in text if ord(c) < 0x20 and c != "\t"]
    if bad:
        raise ValueError("%s %r holds %s: nothing is escaped, so XML readers would "
                         "reject the file" % (what, text, ", ".join(bad)))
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


def check_finite(values, what):
    """Raises ValueError naming the first NaN or infinity of a floating
    array: as text, VTK reads "-inf" as +inf and rejects an array that ends
    in any of them."""
    values = np.asarray(values)
    if values.dtype.kind not in "fc":
        return
    finite = np.isfinite(values)
    if finite.all():
        return
    flat = int(np.argmin(finite.reshape(-1)))
    index = np.unravel_index(flat, values.shape)
    index = int(index[0]) if len(index) == 1 else tuple(int(i) for i in index)
    raise ValueError("%s holds %r at index %s: text arrays cannot carry NaN or infinities "
                     "(VTK misreads them); write it appended" % (what, float(values.flat[flat]), index))


def _fields(data, count, where, block_sizes=None):
    """name -> array or (array, role) as (name, array, role) triples. With
    block_sizes, an entry may also be meshio's list of one array per block."""
    fields, roles = [], {}
    for name, value in (data or {}).items():
        if _has_role(value):
            values, role = value
            role = _role(role)
        else:
            values, role = value, Attribute.NONE
        check_name(name)
        what = "%s %r" % (where, name)
        if is_per_block(values, block_sizes):
            values = join_blocks(values, block_sizes, name)
        try:
            values = np.asarray(values)
        except ValueError as error:
            raise ValueError("%s is not an array: %s" % (what, error)) from None
        if values.ndim == 0 or values.shape[0] != count:
            raise ValueError("%s has %s values; expected %d tuples"
                             % (what, values.shape[:1] or "scalar", count))
        if values.size == 0:
            raise ValueError("%s has no values (shape %s): an array needs at least one "
                             "component" % (what, values.shape))
        if values.dtype.kind not in "biuf":
            raise TypeError("%s holds %s values; gridquill writes integers and real numbers"
                            % (what, values.dtype))
        if role != Attribute.NONE:
            if "," in name:
                raise ValueError("%s %r has a role and a ',' in its name: readers split "
                                 "role lists at ','" % (where, name))
            if role in roles:
                raise ValueError("%s %r and %r both have the role %s: VTK would make "
                                 "neither active" % (where, roles[role], name, role.name))
            roles[role] = name
        fields.append((name, values, role))
    return fields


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
        offsets = np.arange(width, width * table.shape[0] + 1, width, dtype=np.int64)
    for name, array in (("connectivity", connectivity), ("offsets", offsets)):
        if array.dtype.kind not in "iu":
            raise TypeError("%s must hold integers, not %s" % (name, array.dtype))
    if connectivity.dtype not in (np.int32, np.int64):
        connectivity = connectivity.astype(np.int64)
    if offsets.dtype not in (np.int32, np.int64):
        offsets = offsets.astype(np.int64)
    count = offsets.shape[0]
    if count == 0:
        raise ValueError("a piece needs at least one cell")
    if np.any(np.diff(offsets) < 0) or offsets[0] < 0 or offsets[-1] != connectivity.shape[0]:
        raise ValueError("offsets must rise and end at len(connectivity) = %d"
                         % connectivity.shape[0])
    if cell_types is None:
        raise TypeError("cell_types is needed with a table or connectivity and offsets "
                        "(cell blocks carry their types)")
    return connectivity, offsets, cell_type_numbers(cell_types, count)


def _points(points):
    points = np.asarray(points)
    if points.ndim != 2 or points.shape[1] not in (2, 3) or points.shape[0] == 0:
        raise ValueError("points must be an (n, 3) or (n, 2) array with n > 0")
    if points.dtype.kind not in "f" or points.dtype.itemsize not in (4, 8):
        points = points.astype(np.float64)
    if points.shape[1] == 2:
        points = np.hstack([points, np.zeros((points.shape[0], 1), points.dtype)])
    return points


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
    """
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
        if offsets.shape[0] == 0:
            raise ValueError("a piece needs at least one cell")
    else:
        connectivity, offsets, types = _cells(cells, cell_types)
    if connectivity.size and (connectivity.min() < 0 or connectivity.max() >= points.shape[0]):
        raise ValueError("connectivity refers to points outside 0..%d" % (points.shape[0] - 1))
    fields_p = _fields(point_data, points.shape[0], "point data")
    fields_c = _fields(cell_data, offsets.shape[0], "cell data", block_sizes)
    if not appended:
        check_finite(points, "points")
        for where, fields in (("point data", fields_p), ("cell data", fields_c)):
            for name, values, _ in fields:
                check_finite(values, "%s %r" % (where, name))
    make = DataArray.appended if appended else DataArray.text
    records = []
    try:
        def record(values, name, role=Attribute.NONE):
            records.append(make(values, name, role))
            return records[-1]
        piece = Piece(points.shape[0], offsets.shape[0],
                      points=record(points, "points"),
                      connectivity=record(connectivity, "connectivity"),
                      offsets=record(offsets, "offsets"),
                      types=record(types, "types"),
                      point_data=[record(v, n, r) for n, v, r in fields_p],
                      cell_data=[record(v, n, r) for n, v, r in fields_c])
        records.append(piece)
        write_vtu_file(path, piece, byte_order)
    finally:
        for r in reversed(records):
            r.close()


class TimeStepWarning(UserWarning):
    """Two different times of one part are written as the same time step."""


def _stored_time(time):
    # What the collection holds: the time as a 32-bit float. The library
    # keeps different floats apart in the file (it writes them exactly where
    # six decimals would merge two), so only times that are one float merge.
    return float(np.float32(time))


def _warn_collapsed(part, earlier, time, stacklevel):
    warnings.warn("times %r and %r with part=%d are both the 32-bit float %r: a collection "
                  "holds times as 32-bit floats, so readers cannot tell the two steps apart"
                  % (earlier, time, part, _stored_time(time)),
                  TimeStepWarning, stacklevel=stacklevel + 1)


def _check_times(entries, stacklevel):
    """Warns for each pair of different times of one part that the file
    would hold as one (1e5 and 1e5 + 0.001 are one 32-bit float)."""
    seen = {}
    for time, part, _ in entries:
        key = (part, _stored_time(time))
        earlier = seen.setdefault(key, time)
        if earlier != time:
            _warn_collapsed(part, earlier, time, stacklevel + 1)


def _entry(entry):
    if isinstance(entry, PvdItem):
        return entry.timestep, entry.part, entry.file
    if len(entry) == 2:
        return entry[0], 0, entry[1]
    return tuple(entry)


def _write_pvd(path, entries, byte_order):
    items = []
    try:
        for time, part, file in entries:
            check_name(os.fspath(file), "file name")
            items.append(PvdItem(time, part, file))
        write_pvd_file(path, items, byte_order)
    finally:
        for item in items:
            item.close()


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
    _write_pvd(path, entries, byte_order)


class TimeSeries:
    """Writes one .vtu per time step and part, and keeps the .pvd that lists
    them up to date (it is rewritten after each step, so it is valid even if
    the program stops half-way).

        with gridquill.TimeSeries("out/flow.pvd") as series:
            for t in times:
                series.write(t, points, cells, 12, point_data={"T": T})
                # or series.write(t, mesh) for a meshio.Mesh

    Step files are written next to the .pvd, named by ``file_pattern`` with
    ``stem`` (the .pvd's name without extension), ``step`` (the index of the
    time among the distinct times so far) and ``part``. A time that the
    .pvd would hold as the same time step as another time of the same part
    warns with a TimeStepWarning.
    """

    def __init__(self, pvd_path, appended=True, byte_order=ByteOrder.LITTLE_ENDIAN,
                 file_pattern="{stem}-{step:04d}-{part}.vtu"):
        self.path = os.fspath(pvd_path)
        self.directory = os.path.dirname(self.path)
        self.stem = os.path.splitext(os.path.basename(self.path))[0]
        self.appended = appended
        self.byte_order = byte_order
        self.file_pattern = file_pattern
        self.entries = []     # (time, part, file name relative to the .pvd)
        self._times = []
        self._written = {}    # (part, time as written) -> first time given

    def _step(self, time):
        if time not in self._times:
            self._times.append(time)
        return self._times.index(time)

    def write(self, time, points, cells=None, cell_types=None, point_data=None, cell_data=None,
              part=0):
        """Writes the step file of (time, part), lists it and rewrites the
        .pvd. The mesh arguments are those of write_vtu (a meshio.Mesh in
        place of points included). Returns the step file's path."""
        name = self.file_pattern.format(stem=self.stem, step=self._step(time), part=part)
        path = os.path.join(self.directory, name)
        write_vtu(path, points, cells, cell_types, point_data, cell_data,
                  appended=self.appended, byte_order=self.byte_order)
        self._add(time, name, part, 3)
        return path

    def add(self, time, file, part=0):
        """Lists an existing data-set file (a name relative to the .pvd's
        directory) and rewrites the .pvd."""
        self._add(time, file, part, 3)

    def _add(self, time, file, part, stacklevel):
        self._step(time)
        earlier = self._written.setdefault((part, _stored_time(time)), time)
        if earlier != time:
            _warn_collapsed(part, earlier, time, stacklevel)
        self.entries.append((time, part, os.fspath(file)))
        self.flush()

    def flush(self):
        if self.entries:
            _write_pvd(self.path, self.entries, self.byte_order)

    def close(self):
        self.flush()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
