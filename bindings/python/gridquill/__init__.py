# SPDX-License-Identifier: BSD-3-Clause
"""gridquill for Python: VTK XML unstructured-grid (.vtu) and collection
(.pvd) files from numpy arrays, through the gridquill C library (ctypes, no
compiled extension).

Two layers:

* write_vtu, write_pvd and TimeSeries write whole files in one call, from
  numpy arrays or a meshio.Mesh (from_meshio; meshio is never imported);
* DataArray, Piece, PvdItem, write_vtu_file and write_pvd_file map the C
  interface one to one, for several pieces, arrays shared between pieces
  and full control of every record.

A C function that returns false raises gridquill.Error with the library's
last-error message. See _native for how the library is found.
"""

from ._version import __version__
from ._native import ENVIRONMENT_VARIABLE, load as load_library, library
from ._records import (Attribute, ByteOrder, DataArray, DataType, Error, Piece, PvdItem,
                       data_type_of, numpy_dtype, release_collected, write_pvd_file,
                       write_vtu_file)
from ._mesh import TimeSeries, check_name, write_pvd, write_vtu
from ._cells import CELL_TYPES, cell_type_number, from_meshio
from ._mesh import TimeStepWarning, check_finite

__all__ = [
    "Attribute", "ByteOrder", "DataArray", "DataType", "ENVIRONMENT_VARIABLE", "Error",
    "Piece", "PvdItem", "TimeSeries", "check_name", "data_type_of", "library",
    "load_library", "numpy_dtype", "release_collected", "write_pvd", "write_pvd_file",
    "write_vtu", "write_vtu_file",
]
__all__ += ["CELL_TYPES", "TimeStepWarning", "cell_type_number", "check_finite", "from_meshio"]
