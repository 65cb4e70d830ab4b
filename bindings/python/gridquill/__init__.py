# SPDX-License-Identifier: BSD-3-Clause
"""gridquill for Python: VTK XML unstructured-grid (.vtu) and collection
(.pvd) files from numpy arrays, through the gridquill C library (ctypes, no
compiled extension).

Two layers:

* write_vtu, check, write_pvd and TimeSeries write (or check) whole files
  in one call, from numpy arrays or a meshio.Mesh (from_meshio; meshio is
  never imported), through the high-level library libgridquill_hl, which
  holds the rules of a mesh and the time series;
* read_vtu and read_pvd read such files back (numpy views of the file,
  no VTK needed), and Mesh.to_meshio hands a mesh to meshio;
* DataArray, Piece, PvdItem, write_vtu_file and write_pvd_file map the C
  interface one to one, for several pieces, arrays shared between pieces
  and full control of every record.

A C function that returns false raises gridquill.Error with the library's
last-error message (MeshError, also a ValueError, for a refused mesh, with
the refusing Problem; FileError, also an OSError, for a file the system
would not write). See _native for how the libraries are found.
"""

from ._version import __version__
from ._native import ENVIRONMENT_VARIABLE, load as load_library, library
from ._records import (Attribute, ByteOrder, DataArray, DataType, Error, Piece, PvdItem,
                       data_type_of, numpy_dtype, release_collected, write_pvd_file,
                       write_vtu_file)
from ._mesh import (MeshError, TimeSeries, TimeStepWarning, check, check_name, check_pieces,
                    write_pieces, write_pvd, write_vtu)
from ._cells import cell_type_number, from_meshio
from ._hl import CellType, FileError, Problem, set_threads
from ._mesh_read import Field, Mesh
from ._read_vtu import read_vtu
from ._read_pvd import PvdEntry, read_pvd

__all__ = [
    "Attribute", "ByteOrder", "DataArray", "DataType", "ENVIRONMENT_VARIABLE", "Error",
    "Piece", "PvdItem", "TimeSeries", "check", "check_name", "data_type_of", "library",
    "load_library", "numpy_dtype", "release_collected", "write_pvd", "write_pvd_file",
    "write_vtu", "write_vtu_file",
]
__all__ += ["CELL_TYPES", "CellType", "FileError", "MeshError", "Problem", "TimeStepWarning",
            "cell_type_number", "cell_types", "check_pieces", "from_meshio", "write_pieces"]
__all__ += ["Field", "Mesh", "PvdEntry", "read_pvd", "read_vtu"]
__all__ += ["set_threads"]


def cell_types():
    """The library's table of VTK cell types: a list of CellType."""
    from ._cells import cell_type_table
    return list(cell_type_table().values())


def __getattr__(name):
    # CELL_TYPES is read from the library on first use, so that importing
    # the package loads nothing (load_library may still pick the file).
    if name == "CELL_TYPES":
        from ._cells import cell_type_table
        return {n: (t.meshio_name, t.nodes) for n, t in cell_type_table().items()}
    raise AttributeError("module 'gridquill' has no attribute %r" % (name,))
