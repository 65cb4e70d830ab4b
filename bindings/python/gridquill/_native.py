# SPDX-License-Identifier: BSD-3-Clause
"""Loading libgridquill and declaring its 19 C functions for ctypes, and
loading the high-level library libgridquill_hl beside it.

The library is looked for, in this order:

1. the path named by the environment variable GRIDQUILL_LIBRARY;
2. a copy next to this package (``libgridquill.so.0`` in the package
   directory or in the directory that holds it);
3. the system's loader, by the name ``libgridquill.so.0`` (LD_LIBRARY_PATH,
   the ld.so cache, the run path of the process).

``load(path)`` loads a given file instead and must then be called before any
other use of the package.

libgridquill_hl, which needs the core, is loaded after it on first use, from:

1. the path named by GRIDQUILL_HL_LIBRARY;
2. ``libgridquill_hl.so.0`` next to this package (as for the core);
3. the directory of the loaded core, and its ``src/hl`` (a build tree);
4. the system's loader, by the name ``libgridquill_hl.so.0``.
"""

import ctypes
import os
import sys
import threading

ENVIRONMENT_VARIABLE = "GRIDQUILL_LIBRARY"
HL_ENVIRONMENT_VARIABLE = "GRIDQUILL_HL_LIBRARY"

if sys.platform == "darwin":
    _SONAME = "libgridquill.0.dylib"
    _HL_SONAME = "libgridquill_hl.0.dylib"
elif sys.platform.startswith("win"):
    _SONAME = "gridquill.dll"
    _HL_SONAME = "gridquill_hl.dll"
else:
    _SONAME = "libgridquill.so.0"
    _HL_SONAME = "libgridquill_hl.so.0"

_c_bool = ctypes.c_bool
_c_u64 = ctypes.c_uint64
_c_i32 = ctypes.c_int32
_c_u32 = ctypes.c_uint32
_c_ptr = ctypes.c_void_p
_c_str = ctypes.c_char_p
_c_ptr_p = ctypes.POINTER(ctypes.c_void_p)

# name: (argument types); every function returns a one-byte bool.
PROTOTYPES = {
    "getLastErrorMessage": (ctypes.POINTER(ctypes.c_char_p),),
    "hasErrorOccurred": (),
    "createPiece": (_c_ptr_p,),
    "deletePiece": (_c_ptr,),
    "setPieceNrPoints": (_c_ptr, _c_u64),
    "setPieceNrCells": (_c_ptr, _c_u64),
    "setPiecePointDataArray": (_c_ptr, _c_ptr),
    "setPieceCellsConnectivityDataArray": (_c_ptr, _c_ptr),
    "setPieceCellsOffsetDataArray": (_c_ptr, _c_ptr),
    "setPieceCellsTypesDataArray": (_c_ptr, _c_ptr),
    "addPiecePointResultDataArray": (_c_ptr, _c_ptr),
    "addPieceCellResultDataArray": (_c_ptr, _c_ptr),
    "createPvdItem": (ctypes.c_float, _c_i32, _c_str, _c_ptr_p),
    "deletePvdItem": (_c_ptr,),
    "deleteDataArray": (_c_ptr,),
    "createTextDataArray": (_c_ptr, _c_u64, _c_str, _c_i32, _c_i32, _c_i32, _c_ptr_p),
    "createAppendedDataArray": (_c_ptr, _c_u64, _c_str, _c_i32, _c_i32, _c_i32, _c_ptr_p),
    "writeVtuFile": (_c_ptr_p, _c_u64, _c_u32, _c_str),
    "writePvdFile": (_c_ptr_p, _c_u64, _c_u32, _c_str),
}

_lock = threading.Lock()
_library = None
_hl_library = None


def _declare(library):
    for name, argtypes in PROTOTYPES.items():
        function = getattr(library, name)
        function.argtypes = list(argtypes)
        function.restype = ctypes.c_bool
    return library


def _candidates():
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        # An explicit choice is final: falling back to another copy would
        # hide a wrong path.
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    found = [os.path.join(d, _SONAME) for d in (here, os.path.dirname(here))]
    return [p for p in found if os.path.exists(p)] + [_SONAME]


def load(path=None):
    """Loads the library (from ``path`` when given) and returns the ctypes
    handle with every function declared. Later calls return the same handle;
    a ``path`` given after the library was loaded from elsewhere is an error."""
    global _library
    with _lock:
        if _library is not None:
            if path is not None and os.path.realpath(path) != os.path.realpath(_library._name):
                raise RuntimeError(
                    "gridquill is already loaded from %r" % (_library._name,))
            return _library
        tried = []
        for candidate in ([path] if path is not None else _candidates()):
            try:
                library = ctypes.CDLL(candidate)
            except OSError as error:
                tried.append("%s (%s)" % (candidate, error))
                continue
            _library = _declare(library)
            return _library
        raise OSError("cannot load the gridquill library; tried: " + "; ".join(tried)
                      + ". Set %s to the path of libgridquill." % ENVIRONMENT_VARIABLE)


def library():
    """The loaded library, loading it on first use."""
    return _library if _library is not None else load()


def _hl_candidates(core):
    named = os.environ.get(HL_ENVIRONMENT_VARIABLE)
    if named:
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    places = [here, os.path.dirname(here)]
    core_file = getattr(core, "_name", None)
    if core_file and os.path.dirname(core_file):
        core_dir = os.path.dirname(os.path.realpath(core_file))
        places += [core_dir, os.path.join(core_dir, "src", "hl")]
    found = [os.path.join(d, _HL_SONAME) for d in places]
    return [p for p in found if os.path.exists(p)] + [_HL_SONAME]


def hl_library():
    """The high-level library, loaded (after the core) on first use, with
    every function declared."""
    global _hl_library
    if _hl_library is not None:
        return _hl_library
    core = library()
    from . import _hl
    with _lock:
        if _hl_library is not None:
            return _hl_library
        tried = []
        for candidate in _hl_candidates(core):
            try:
                loaded = ctypes.CDLL(candidate)
            except OSError as error:
                tried.append("%s (%s)" % (candidate, error))
                continue
            _hl_library = _hl.declare(loaded)
            return _hl_library
        raise OSError("cannot load the gridquill high-level library; tried: " + "; ".join(tried)
                      + ". Set %s to the path of libgridquill_hl." % HL_ENVIRONMENT_VARIABLE)
