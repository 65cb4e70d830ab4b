# SPDX-License-Identifier: BSD-3-Clause
"""read_pvd: the entries of a collection file, through the high-level
library's collection reader, the one that resumes a time series (so a file
that TimeSeries.resume takes is listed the same here)."""

import collections
import ctypes
import os

from . import _hl
from ._records import _path_bytes

PvdEntry = collections.namedtuple("PvdEntry", "time part file path")
PvdEntry.__doc__ = """One DataSet of a collection: time (the 32-bit float
readers take from the file, as a Python float), part, file as the
collection gives it, and path, that file joined to the collection's
directory (as readers open it)."""


def read_pvd(path):
    """The entries of the collection file at ``path``, in the file's order:
    a list of PvdEntry (time, part, file, path).

    Raises OSError for a file that is missing or cannot be read, and
    ValueError for one that is not a well-formed collection, is over the
    reader's bounds (1 GiB, 2^24 entries), or has an entry without a file,
    with a group or name, or with a timestep or part that is not a number;
    the message names the file and the entry."""
    raw = _path_bytes(path)
    lib = _hl.library()
    handle = ctypes.c_void_p()
    _hl.release_collected()
    if not lib.gqhlCollectionRead(raw, ctypes.byref(handle)):
        message = _hl.last_error()
        # The reader's words for the file itself, not its contents.
        for ending, kind in ((": no such file", FileNotFoundError),
                             (": is a directory", IsADirectoryError)):
            if message.endswith(ending):
                raise kind(message)
        if ": cannot be opened" in message or ": cannot be read" in message:
            raise OSError(message)
        raise ValueError(message)
    try:
        base = os.path.dirname(os.fsdecode(os.fspath(path)))
        entries = []
        time, part, file = ctypes.c_double(), ctypes.c_int32(), ctypes.c_char_p()
        for i in range(lib.gqhlCollectionSize(handle)):
            _hl.call("gqhlCollectionEntry", handle, i, ctypes.byref(time), ctypes.byref(part),
                     ctypes.byref(file))
            name = os.fsdecode(file.value)
            entries.append(PvdEntry(time.value, part.value, name, os.path.join(base, name)))
        return entries
    finally:
        lib.gqhlCollectionFree(handle)
