# SPDX-License-Identifier: BSD-3-Clause
"""Cell types by name or number (from the library's table), and meshio's shapes of a mesh: cell blocks
``[(type, array), ...]``, per-block cell data and ``meshio.Mesh`` objects.

meshio itself is never imported: a mesh is anything with ``points`` and
``cells`` (and optionally ``point_data`` and ``cell_data``), and a block is a
``(type, array)`` pair or anything with ``type`` and ``data``.
"""

import ctypes

import numpy as np

from . import _hl

# A polyhedron's file form needs face lists, which the core has no arrays
# for: VTK would read its connectivity as faces. (meshio's "polyhedron8"
# and the like are the same.)
POLYHEDRON = 42

_table = None


def cell_type_table():
    """VTK cell type number -> CellType (see gridquill.CellType), from the
    library's table, read once."""
    global _table
    if _table is None:
        _table = {entry.vtk_type: entry for entry in _hl.cell_types()}
    return _table


def _by_meshio_name(name):
    info = _hl.GqhlCellType()
    if not _hl.library().gqhlCellTypeByMeshioName(name.encode("utf-8"), ctypes.byref(info)):
        return None
    return _hl._cell_type(info)


def cell_type_number(value, what="cell type"):
    """The VTK number of a cell type given by meshio's name or by number.
    Numbers are taken as they are (the library refuses those VTK lacks when
    writing); names are looked up in the library's table."""
    if isinstance(value, str):
        if value.startswith("polyhedron"):
            raise ValueError("%s %r: polyhedra cannot be written, since their faces need "
                             "arrays that gridquill does not write" % (what, value))
        found = _by_meshio_name(value)
        if found is None:
            raise ValueError("%s %r is not a cell type gridquill knows; use one of meshio's "
                             "names (gridquill.CELL_TYPES) or a VTK cell type number"
                             % (what, value))
        return found.vtk_type
    if isinstance(value, (int, np.integer)) and not isinstance(value, (bool, np.bool_)):
        number = int(value)
        if not 0 <= number <= 255:
            raise ValueError("%s %d does not fit the file's types array (UInt8)"
                             % (what, number))
        return number
    raise TypeError("%s must be a name such as 'tetra' or a VTK cell type number, not %r"
                    % (what, value))


def cell_type_numbers(values, count):
    """One VTK number per cell from one type for all or one type per cell."""
    if isinstance(values, (str, int, np.integer)):
        return np.full(count, cell_type_number(values, "cell_types"), np.uint8)
    array = np.asarray(values) if isinstance(values, np.ndarray) else None
    if array is None:
        try:
            values = list(values)
        except TypeError:
            raise TypeError("cell_types is a type (a meshio name or VTK number) or a sequence "
                            "of them, not %s" % type(values).__name__) from None
        try:
            array = np.asarray(values, dtype=np.int64)
        except (TypeError, ValueError):
            array = np.asarray(values, dtype=object)
    if array.ndim != 1:
        raise ValueError("cell_types must be one type for all cells or one per cell")
    # One per cell: its count against the offsets' is the library's to check.
    if array.dtype.kind in "iu":
        bad = (array < 0) | (array > 255)
        if np.any(bad):
            index = int(np.argmax(bad))
            cell_type_number(int(array[index]), "cell_types[%d]" % index)
        return array.astype(np.uint8, copy=False)
    numbers = {}
    out = np.empty(array.shape[0], np.uint8)
    for index, value in enumerate(array.tolist()):
        key = (type(value), value)
        if key not in numbers:
            numbers[key] = cell_type_number(value, "cell_types[%d]" % index)
        out[index] = numbers[key]
    return out


def _block(block, index):
    if hasattr(block, "type") and hasattr(block, "data"):
        return block.type, block.data
    if isinstance(block, (tuple, list)) and len(block) == 2:
        return block[0], block[1]
    raise TypeError("cell block %d must be a (type, array) pair or a meshio CellBlock" % index)


def is_block(item):
    """Whether an entry of ``cells`` is a cell block rather than a cell: a
    CellBlock, or a pair of a type name and a table, or of a number and a
    2-D table (a cell of two points is a pair of numbers)."""
    if hasattr(item, "type") and hasattr(item, "data"):
        return True
    if not isinstance(item, (tuple, list)) or len(item) != 2:
        return False
    kind, data = item
    if isinstance(kind, str):
        return True
    return isinstance(kind, (int, np.integer)) and np.ndim(data) == 2


def is_blocks(cells):
    return (isinstance(cells, (list, tuple)) and len(cells) > 0
            and all(is_block(item) for item in cells))


def from_blocks(blocks):
    """Connectivity, offsets, types and the cell count of each block from
    meshio's cell blocks, with the nodes put in VTK's order."""
    connectivity, types, widths, sizes = [], [], [], []
    for index, block in enumerate(blocks):
        kind, data = _block(block, index)
        what = "cell block %d (%r)" % (index, kind)
        number = cell_type_number(kind, what)
        try:
            table = np.asarray(data)
        except ValueError:
            table = None
        if table is None or table.dtype == object or table.ndim != 2:
            raise ValueError("%s must be a table with one row of point indices per cell"
                             % what)
        if table.dtype.kind not in "iu":
            raise TypeError("%s must hold integers, not %s" % (what, table.dtype))
        entry = cell_type_table().get(number)
        order = entry.meshio_order if entry is not None else None
        if order is not None and table.shape[1] == len(order):
            table = table[:, list(order)]
        connectivity.append(table.astype(np.int64, copy=False).reshape(-1))
        types.append(np.full(table.shape[0], number, np.uint8))
        widths.append(np.full(table.shape[0], table.shape[1], np.int64))
        sizes.append(table.shape[0])
    if not widths:
        return np.zeros(0, np.int64), np.zeros(0, np.int64), np.zeros(0, np.uint8), sizes
    offsets = np.cumsum(np.concatenate(widths))
    return (np.concatenate(connectivity), offsets.astype(np.int64, copy=False),
            np.concatenate(types), sizes)


def is_per_block(values, sizes):
    """Whether cell data are meshio's list of one array per block."""
    if sizes is None or isinstance(values, np.ndarray) or not isinstance(values, (list, tuple)):
        return False
    if len(values) != len(sizes):
        return False
    return all(np.ndim(v) >= 1 and len(v) == n for v, n in zip(values, sizes))


def join_blocks(values, sizes, name):
    """One array of all cells from one array per block."""
    parts = [np.asarray(v) for v in values]
    shapes = {p.shape[1:] for p in parts}
    if len(shapes) != 1:
        raise ValueError("cell data %r has blocks of different shapes per cell: %s"
                         % (name, ", ".join(str(p.shape) for p in parts)))
    return np.concatenate(parts)


def is_mesh(value):
    """Whether a value is a mesh in meshio's shape."""
    return (not isinstance(value, np.ndarray) and hasattr(value, "points")
            and hasattr(value, "cells"))


def from_meshio(mesh):
    """The arguments of write_vtu (and TimeSeries.write) for a meshio.Mesh,
    as a dict: ``points``, ``cells`` ({"connectivity", "offsets"} in VTK's
    node order), ``cell_types`` (VTK numbers), ``point_data`` and
    ``cell_data`` (the blocks' arrays joined in block order).

        gridquill.write_vtu("mesh.vtu", **gridquill.from_meshio(mesh))
    """
    if not is_mesh(mesh):
        raise TypeError("from_meshio takes a meshio.Mesh (anything with points and cells), "
                        "not %s" % type(mesh).__name__)
    blocks = list(mesh.cells.items()) if isinstance(mesh.cells, dict) else list(mesh.cells)
    connectivity, offsets, types, sizes = from_blocks(blocks)
    cell_data = {}
    for name, values in (getattr(mesh, "cell_data", None) or {}).items():
        if not is_per_block(values, sizes):
            raise ValueError("cell data %r must hold one array per cell block, with one row "
                             "per cell (blocks of %s cells)" % (name, sizes))
        cell_data[name] = join_blocks(values, sizes, name)
    return {"points": np.asarray(mesh.points),
            "cells": {"connectivity": connectivity, "offsets": offsets},
            "cell_types": types,
            "point_data": dict(getattr(mesh, "point_data", None) or {}),
            "cell_data": cell_data}
