# SPDX-License-Identifier: BSD-3-Clause
"""Cell types by name or number, and meshio's shapes of a mesh: cell blocks
``[(type, array), ...]``, per-block cell data and ``meshio.Mesh`` objects.

meshio itself is never imported: a mesh is anything with ``points`` and
``cells`` (and optionally ``point_data`` and ``cell_data``), and a block is a
``(type, array)`` pair or anything with ``type`` and ``data``.
"""

import numpy as np

# VTK cell type number -> (meshio's name or None, points per cell or None
# when the count varies from cell to cell). Numbers missing here are still
# accepted and written unchecked.
CELL_TYPES = {
    1: ("vertex", 1),
    2: (None, None),              # poly-vertex
    3: ("line", 2),
    4: (None, None),              # poly-line
    5: ("triangle", 3),
    6: (None, None),              # triangle strip
    7: ("polygon", None),
    8: ("pixel", 4),
    9: ("quad", 4),
    10: ("tetra", 4),
    11: (None, 8),                # voxel
    12: ("hexahedron", 8),
    13: ("wedge", 6),
    14: ("pyramid", 5),
    15: ("penta_prism", 10),
    16: ("hexa_prism", 12),
    21: ("line3", 3),
    22: ("triangle6", 6),
    23: ("quad8", 8),
    24: ("tetra10", 10),
    25: ("hexahedron20", 20),
    26: ("wedge15", 15),
    27: ("pyramid13", 13),
    28: ("quad9", 9),
    29: ("hexahedron27", 27),
    30: ("quad6", 6),
    31: ("wedge12", 12),
    32: ("wedge18", 18),
    33: ("hexahedron24", 24),
    34: ("triangle7", 7),
    35: ("line4", 4),
    68: ("VTK_LAGRANGE_CURVE", None),
    69: ("VTK_LAGRANGE_TRIANGLE", None),
    70: ("VTK_LAGRANGE_QUADRILATERAL", None),
    71: ("VTK_LAGRANGE_TETRAHEDRON", None),
    72: ("VTK_LAGRANGE_HEXAHEDRON", None),
    73: ("VTK_LAGRANGE_WEDGE", None),
    74: ("VTK_LAGRANGE_PYRAMID", None),
    75: ("VTK_BEZIER_CURVE", None),
    76: ("VTK_BEZIER_TRIANGLE", None),
    77: ("VTK_BEZIER_QUADRILATERAL", None),
    78: ("VTK_BEZIER_TETRAHEDRON", None),
    79: ("VTK_BEZIER_HEXAHEDRON", None),
    80: ("VTK_BEZIER_WEDGE", None),
    81: ("VTK_BEZIER_PYRAMID", None),
}
CELL_TYPE_NUMBERS = {name: number for number, (name, _) in CELL_TYPES.items() if name}

# A polyhedron's file form needs face lists, which the library has no
# arrays for: VTK would read its connectivity as faces and fail.
POLYHEDRON = 42

# meshio's node order, where it differs from VTK's, as the VTK position of
# each of meshio's nodes: meshio takes the linear wedge from gmsh, whose
# base triangle runs the other way round.
MESHIO_TO_VTK_ORDER = {
    13: np.array([0, 2, 1, 3, 5, 4]),
}


def cell_type_number(value, what="cell type"):
    """The VTK number of a cell type given by meshio's name or by number."""
    if isinstance(value, str):
        if value.startswith("polyhedron"):
            number = POLYHEDRON
        elif value in CELL_TYPE_NUMBERS:
            number = CELL_TYPE_NUMBERS[value]
        else:
            raise ValueError("%s %r is not a cell type gridquill knows; use one of meshio's "
                             "names (those in gridquill.CELL_TYPES) or a VTK cell type "
                             "number" % (what, value))
    elif isinstance(value, (int, np.integer)) and not isinstance(value, (bool, np.bool_)):
        number = int(value)
        if not 0 <= number <= 255:
            raise ValueError("%s %d is not a VTK cell type number (0..255)" % (what, number))
    else:
        raise TypeError("%s must be a name such as 'tetra' or a VTK cell type number, not %r"
                        % (what, value))
    if number == POLYHEDRON:
        raise ValueError("%s %r: polyhedra cannot be written, since their faces need arrays "
                         "that gridquill does not write" % (what, value))
    return number


def cell_type_numbers(values, count):
    """One VTK number per cell from one type for all or one type per cell."""
    if isinstance(values, (str, int, np.integer)):
        return np.full(count, cell_type_number(values, "cell_types"), np.uint8)
    array = np.asarray(values) if isinstance(values, np.ndarray) else None
    if array is None:
        values = list(values)
        try:
            array = np.asarray(values, dtype=np.int64)
        except (TypeError, ValueError):
            array = np.asarray(values, dtype=object)
    if array.ndim != 1:
        raise ValueError("cell_types must be one type for all cells or one per cell")
    if array.shape[0] != count:
        raise ValueError("cell_types has %d entries for %d cells" % (array.shape[0], count))
    if array.dtype.kind in "iu":
        bad = (array < 0) | (array > 255) | (array == POLYHEDRON)
        if np.any(bad):
            index = int(np.argmax(bad))
            cell_type_number(int(array[index]), "cell_types[%d]" % index)
        return array.astype(np.uint8)
    numbers = {}
    out = np.empty(count, np.uint8)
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
        nodes = CELL_TYPES.get(number, (None, None))[1]
        if nodes is not None and table.shape[1] != nodes:
            raise ValueError("%s has rows of %d points; that cell type has %d"
                             % (what, table.shape[1], nodes))
        order = MESHIO_TO_VTK_ORDER.get(number)
        if order is not None:
            table = table[:, order]
        connectivity.append(table.astype(np.int64, copy=False).reshape(-1))
        types.append(np.full(table.shape[0], number, np.uint8))
        widths.append(np.full(table.shape[0], table.shape[1], np.int64))
        sizes.append(table.shape[0])
    offsets = np.cumsum(np.concatenate(widths)) if widths else np.zeros(0, np.int64)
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
    if not blocks:
        raise ValueError("the mesh has no cell blocks; a piece needs at least one cell")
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
