# SPDX-License-Identifier: BSD-3-Clause
"""The library's records as Python objects: data arrays, pieces and
collection items, and the two writers.

Every object owns one C record and frees it exactly once: on ``close()``, at
the end of a ``with`` block, or when the object is garbage-collected. The
Python objects also keep alive what the C records borrow: an appended
``DataArray`` holds the numpy array whose memory it lends to the library,
and a ``Piece`` holds the ``DataArray`` objects it refers to, so that a piece
that can still be written never refers to a freed array or buffer.
"""

import atexit
import ctypes
import enum
import os
import threading
import weakref

import numpy as np

from . import _native


class Error(RuntimeError):
    """A gridquill call returned false. ``function`` is the C function's name,
    ``message`` the library's last-error text and ``array`` the name of the
    data array being created (None for other calls); str() of the error
    gives the message followed by that name."""

    def __init__(self, function, message, array=None):
        super().__init__(message if array is None else "%s (array %r)" % (message, array))
        self.function = function
        self.message = message
        self.array = array


class DataType(enum.IntEnum):
    INT8 = 0
    UINT8 = 1
    INT16 = 2
    UINT16 = 3
    INT32 = 4
    UINT32 = 5
    INT64 = 6
    UINT64 = 7
    FLOAT32 = 8
    FLOAT64 = 9


class Attribute(enum.IntEnum):
    """The role of a result array; an array of role NONE is written but named
    in no attribute list."""
    NONE = 0
    SCALARS = 1
    VECTORS = 2
    NORMALS = 3
    TENSORS = 4
    TCOORDS = 5


class ByteOrder(enum.IntEnum):
    LITTLE_ENDIAN = 0
    BIG_ENDIAN = 1


_NUMPY_TYPES = {
    DataType.INT8: np.dtype(np.int8),
    DataType.UINT8: np.dtype(np.uint8),
    DataType.INT16: np.dtype(np.int16),
    DataType.UINT16: np.dtype(np.uint16),
    DataType.INT32: np.dtype(np.int32),
    DataType.UINT32: np.dtype(np.uint32),
    DataType.INT64: np.dtype(np.int64),
    DataType.UINT64: np.dtype(np.uint64),
    DataType.FLOAT32: np.dtype(np.float32),
    DataType.FLOAT64: np.dtype(np.float64),
}
_DATA_TYPES = {dtype: data_type for data_type, dtype in _NUMPY_TYPES.items()}


def numpy_dtype(data_type):
    """The native-order numpy dtype of a DataType."""
    return _NUMPY_TYPES[DataType(data_type)]


def data_type_of(dtype):
    """The DataType that holds values of a numpy dtype without loss.

    Integers and floats of 1 to 8 bytes map to the type of the same kind and
    width (in either byte order); bool maps to UINT8 and float16 to FLOAT32.
    Other dtypes (complex, long double, objects, strings) raise TypeError."""
    dtype = np.dtype(dtype)
    if dtype.kind == "b":
        return DataType.UINT8
    if dtype.kind == "f" and dtype.itemsize == 2:
        return DataType.FLOAT32
    if dtype.kind in "iuf":
        found = _DATA_TYPES.get(dtype.newbyteorder("="))
        if found is not None:
            return found
    raise TypeError("gridquill has no data type for numpy dtype %r" % (dtype.str,))


# Records that the garbage collector dropped, waiting to be freed. A
# finalizer may run between any two Python operations, also between a failed
# C call and the reading of its message; freeing there would clear that
# message. So a collected record is only queued here, and the queue is
# emptied before the next C call (and when the interpreter exits).
#
# Finalizers only append (atomic under the GIL, and taking no lock, so that
# one may run at any point, inside release_collected too); emptying is
# serialised, since between "the queue is not empty" and "pop" another
# thread may have taken the last entry.
_collected = []
_release_lock = threading.Lock()


def _queue_release(function, handle):
    _collected.append((function, handle))


def _queue_call(function, handle):
    """Queues a call of a C function (not a core function's name) on a
    handle, for objects of other libraries that are freed the same way."""
    _collected.append((function, handle))


def release_collected():
    """Frees the records of collected objects now. Safe to call from any
    number of threads at once."""
    if not _collected:
        return
    library = _native.library()
    with _release_lock:
        while _collected:
            function, handle = _collected.pop()
            (getattr(library, function) if isinstance(function, str) else function)(handle)


atexit.register(release_collected)


def _call(function, *arguments):
    """Calls a C function; on a false result raises Error with the message."""
    release_collected()
    library = _native.library()
    if getattr(library, function)(*arguments):
        return
    message = ctypes.c_char_p()
    if library.getLastErrorMessage(ctypes.byref(message)) and message.value:
        text = message.value.decode("utf-8", "replace")
    else:
        text = "no message was recorded"
    raise Error(function, text)


def _text_bytes(text, what):
    """A name or path as the NUL-terminated bytes the C interface takes."""
    if isinstance(text, str):
        raw = text.encode("utf-8")
    elif isinstance(text, (bytes, bytearray)):
        raw = bytes(text)
    else:
        raise TypeError("%s must be str or bytes, not %s" % (what, type(text).__name__))
    if b"\0" in raw:
        raise ValueError("%s holds a NUL byte, which C would take as its end" % what)
    return raw


def _int(value, low, high, what):
    """An integer argument checked against the range of its C type, which
    ctypes would otherwise wrap silently."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError("%s must be an integer, not %r" % (what, value))
    number = int(value)
    if not low <= number <= high:
        raise OverflowError("%s %d is outside %d..%d" % (what, number, low, high))
    return number


def _int32(value, what):
    return _int(value, -2**31, 2**31 - 1, what)


def _uint64(value, what):
    return _int(value, 0, 2**64 - 1, what)


def _path_bytes(path):
    raw = os.fsencode(os.fspath(path))
    if b"\0" in raw:
        raise ValueError("file name holds a NUL byte")
    return raw


# Uses of records by calls that run now (a write reads every array of its
# pieces). ctypes lets go of the GIL during a C call, so another thread may
# close a record meanwhile: close() waits until no call uses it, and a call
# refuses a record that is already closed.
_uses_changed = threading.Condition(threading.Lock())


class _Using:
    """Holds records open for the length of a with block: close() on any
    thread waits until the block ends. Raises ValueError (naming the record)
    when one of them is already closed."""

    def __init__(self, records):
        self._records = records

    def __enter__(self):
        with _uses_changed:
            for record in self._records:
                if not record.is_open:
                    raise ValueError(record._closed_message())
            for record in self._records:
                record._uses += 1
        return self

    def __exit__(self, *exc):
        with _uses_changed:
            for record in self._records:
                record._uses -= 1
            _uses_changed.notify_all()
        return False


class _Record:
    """Owns one C record, freed once: at once by close() or at the end of a
    with block; after garbage collection, before the next gridquill call."""

    _delete_function = None
    _uses = 0

    def _own(self, handle):
        self._handle = handle
        self._finalizer = weakref.finalize(self, _queue_release, self._delete_function, handle)

    def _closed_message(self):
        return "%s is closed" % type(self).__name__

    @property
    def handle(self):
        """The C record's address (an int). Valid until close()."""
        if not self.is_open:
            raise ValueError("%s is closed" % type(self).__name__)
        return self._handle

    @property
    def is_open(self):
        return getattr(self, "_finalizer", None) is not None and self._finalizer.alive

    def close(self):
        """Frees the C record now; later calls do nothing. A call that uses
        the record on another thread (a write of a piece that refers to it)
        is waited for first."""
        finalizer = getattr(self, "_finalizer", None)
        if finalizer is None:
            return
        with _uses_changed:
            # Detached under the lock: no call starts to use it from here on.
            if finalizer.detach() is None:
                return
            while self._uses:
                _uses_changed.wait()
        getattr(_native.library(), self._delete_function)(self._handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class DataArray(_Record):
    """A named array of numbers, made with DataArray.text() or
    DataArray.appended()."""

    _delete_function = "deleteDataArray"

    def _closed_message(self):
        return "cannot use the closed DataArray %r" % (self.name,)

    def __init__(self):
        raise TypeError("use DataArray.text() or DataArray.appended()")

    @classmethod
    def _create(cls, appended, values, name, attribute, components, data_type):
        # A failure names the array, which neither numpy's nor the library's
        # message does.
        try:
            return cls._create_named(appended, values, name, attribute, components, data_type)
        except Error as error:
            raise Error(error.function, error.message, name) from None
        except (OverflowError, TypeError, ValueError) as error:
            kind = next(k for k in (OverflowError, TypeError, ValueError) if isinstance(error, k))
            raise kind("%s (array %r)" % (error, name)) from None

    @classmethod
    def _create_named(cls, appended, values, name, attribute, components, data_type):
        source = np.asarray(values)
        data_type = data_type_of(source.dtype) if data_type is None else DataType(data_type)
        dtype = _NUMPY_TYPES[data_type]
        if source.dtype.kind == "b" and dtype == np.uint8:
            source = source.view(np.uint8)   # same bytes, 0 and 1
        array = np.ascontiguousarray(source, dtype=dtype)
        if components is None:
            components = int(np.prod(array.shape[1:], dtype=np.int64)) if array.ndim > 1 else 1
        raw_name = _text_bytes(name, "array name")
        handle = ctypes.c_void_p()
        _call("createAppendedDataArray" if appended else "createTextDataArray",
              ctypes.c_void_p(array.ctypes.data), array.size, raw_name, int(data_type),
              _int32(attribute, "attribute"), _int32(components, "number of components"),
              ctypes.byref(handle))
        self = object.__new__(cls)
        self._own(handle.value)
        self.name = name
        self.data_type = data_type
        self.attribute = int(attribute)
        self.components = int(components)
        self.size = int(array.size)
        self.appended = appended
        # An appended record reads these bytes at every write: keep them.
        self._buffer = array if appended else None
        return self

    @classmethod
    def text(cls, values, name, attribute=Attribute.NONE, components=None, data_type=None):
        """Converts the values to text now; they are not referred to later.

        values:     anything numpy.asarray takes; flattened in C order.
        name:       str (written as UTF-8) or bytes (written as they are).
        attribute:  an Attribute, or any int (stored unchecked).
        components: components per tuple; by default the product of the
                    array's shape after its first axis (1 for a 1-D array).
        data_type:  the DataType to write; by default the one of the dtype
                    (see data_type_of). The values are converted to it."""
        return cls._create(False, values, name, attribute, components, data_type)

    @classmethod
    def appended(cls, values, name, attribute=Attribute.NONE, components=None, data_type=None):
        """Borrows the values' memory; every file written with this array gets
        their raw bytes. No copy is made when the values are a C-contiguous
        numpy array of native byte order whose dtype is one of the ten types
        (or bool); otherwise one private contiguous copy is made. The object
        keeps the memory alive as long as its record exists. As with the C
        function, the values must not change until the last write that
        includes the array has returned. Parameters as for text()."""
        return cls._create(True, values, name, attribute, components, data_type)

    @property
    def buffer(self):
        """The numpy array an appended record borrows (None for text)."""
        return self._buffer

    def close(self):
        super().close()
        self._buffer = None

    def __repr__(self):
        return "<gridquill.DataArray %r %s %s x%d%s>" % (
            self.name, "appended" if self.appended else "text", self.data_type.name,
            self.components, "" if self.is_open else " closed")


def _handle_of(array):
    if not isinstance(array, DataArray):
        raise TypeError("expected a gridquill.DataArray, not %s" % type(array).__name__)
    return array.handle


class Piece(_Record):
    """One piece of an unstructured grid. It refers to its arrays without
    owning them: closing a piece leaves its arrays open, and the same array
    may serve several pieces."""

    _delete_function = "deletePiece"

    def __init__(self, number_of_points=None, number_of_cells=None, points=None,
                 connectivity=None, offsets=None, types=None, point_data=(), cell_data=()):
        handle = ctypes.c_void_p()
        _call("createPiece", ctypes.byref(handle))
        self._own(handle.value)
        self._structure = {}
        self.point_data = []
        self.cell_data = []
        if number_of_points is not None:
            self.set_number_of_points(number_of_points)
        if number_of_cells is not None:
            self.set_number_of_cells(number_of_cells)
        for setter, array in ((self.set_points, points), (self.set_connectivity, connectivity),
                              (self.set_offsets, offsets), (self.set_types, types)):
            if array is not None:
                setter(array)
        for array in point_data:
            self.add_point_data(array)
        for array in cell_data:
            self.add_cell_data(array)

    def _call(self, function, *arguments):
        _call(function, self.handle, *arguments)

    def set_number_of_points(self, count):
        self._call("setPieceNrPoints", _uint64(count, "number of points"))

    def set_number_of_cells(self, count):
        self._call("setPieceNrCells", _uint64(count, "number of cells"))

    def _refer(self, function, array):
        _handle_of(array)
        with _Using([self, array]):
            self._call(function, array.handle)

    def _set(self, role, function, array):
        self._refer(function, array)
        self._structure[role] = array

    def set_points(self, array):
        self._set("points", "setPiecePointDataArray", array)

    def set_connectivity(self, array):
        self._set("connectivity", "setPieceCellsConnectivityDataArray", array)

    def set_offsets(self, array):
        self._set("offsets", "setPieceCellsOffsetDataArray", array)

    def set_types(self, array):
        self._set("types", "setPieceCellsTypesDataArray", array)

    def add_point_data(self, array):
        self._refer("addPiecePointResultDataArray", array)
        self.point_data.append(array)

    def add_cell_data(self, array):
        self._refer("addPieceCellResultDataArray", array)
        self.cell_data.append(array)

    @property
    def arrays(self):
        """Every DataArray the piece refers to."""
        return list(self._structure.values()) + self.point_data + self.cell_data

    def _closed_message(self):
        return "cannot write a closed Piece"


class PvdItem(_Record):
    """One entry of a collection: time step (stored as a 32-bit float), part
    number and the data-set file's name as it is to be written."""

    _delete_function = "deletePvdItem"

    def _closed_message(self):
        return "cannot write a closed PvdItem"

    def __init__(self, timestep, part, file):
        handle = ctypes.c_void_p()
        raw = _text_bytes(os.fspath(file), "file name")
        _call("createPvdItem", float(timestep), _int32(part, "part"), raw, ctypes.byref(handle))
        self._own(handle.value)
        self.timestep = float(np.float32(timestep))
        self.part = int(part)
        self.file = file


def _checked(records, kind):
    records = list(records)
    for record in records:
        if not isinstance(record, kind):
            raise TypeError("expected %s, not %s" % (kind.__name__, type(record).__name__))
    return records


def _handles(records):
    return (ctypes.c_void_p * len(records))(*[r.handle for r in records])


def write_vtu_file(path, pieces, byte_order=ByteOrder.LITTLE_ENDIAN):
    """Writes an unstructured-grid file of the given pieces (a Piece or a
    sequence of them) by calling writeVtuFile. The pieces and their arrays
    are held open for the call: close() on another thread waits for it."""
    if isinstance(pieces, Piece):
        pieces = [pieces]
    pieces = _checked(pieces, Piece)
    order = _int(byte_order, 0, 2**32 - 1, "byte order")
    raw_path = _path_bytes(path)
    records = pieces + [array for piece in pieces for array in piece.arrays]
    with _Using(records):
        _call("writeVtuFile", _handles(pieces), len(pieces), order, raw_path)


def write_pvd_file(path, items, byte_order=ByteOrder.LITTLE_ENDIAN):
    """Writes a collection file of the given PvdItem objects by calling
    writePvdFile; the items are held open for the call."""
    items = _checked(items, PvdItem)
    order = _int(byte_order, 0, 2**32 - 1, "byte order")
    raw_path = _path_bytes(path)
    with _Using(items):
        _call("writePvdFile", _handles(items), len(items), order, raw_path)
