# SPDX-License-Identifier: BSD-3-Clause
"""The mesh read_vtu returns: points, cells as the file holds them (and as
meshio's blocks), point and cell fields with their roles, its pieces apart
or joined, and to_meshio()."""

import collections

import numpy as np

from ._records import Attribute

Field = collections.namedtuple("Field", "name values role")
Field.__doc__ = """One point or cell array: its name, its values (one row
per point or cell; 1-D for one component) and its role (an Attribute,
Attribute.NONE for an array named in no role)."""


class Mesh:
    """An unstructured grid read from a .vtu (see read_vtu).

    points:        (n, 3) array (as many columns as the file's points have);
    connectivity, offsets, types: the cells as the file holds them: the
                   point ids of all cells, the end of each cell in them, and
                   each cell's VTK type number;
    point_fields, cell_fields: dicts name -> Field (values and role), in the
                   file's order; point_data and cell_data give the values
                   alone, point_roles and cell_roles the roles;
    pieces:        one Mesh per piece of the file, in order.

    Arrays read from appended data are read-only views of the file (in its
    byte order); text arrays are arrays of their own. For a file of one
    piece the mesh is that piece. For several, the attributes above join
    the pieces (point ids moved by the points before them) when first used;
    a field must then be in every piece (else ValueError: use ``pieces``).
    """

    def __init__(self, points, connectivity, offsets, types, point_fields, cell_fields):
        self._points = points
        self._connectivity = connectivity
        self._offsets = offsets
        self._types = types
        self._point_fields = point_fields
        self._cell_fields = cell_fields
        # A piece lists itself only when asked: a list held here would be a
        # cycle, and would keep the file's mapping until the collector ran.
        self._pieces = None

    @classmethod
    def _of_pieces(cls, pieces):
        if len(pieces) == 1:
            return pieces[0]
        mesh = cls.__new__(cls)
        mesh._pieces = list(pieces)
        mesh._points = None
        return mesh

    @property
    def pieces(self):
        return list(self._pieces) if self._pieces is not None else [self]

    def _join(self):
        if self._points is not None:
            return
        pieces = self.pieces
        shift_points = 0
        shift_ids = 0
        connectivity, offsets = [], []
        for piece in pieces:
            # The sum of both kinds of id stays a signed integer.
            connectivity.append(piece._connectivity.astype(np.int64) + shift_points)
            offsets.append(piece._offsets.astype(np.int64) + shift_ids)
            shift_points += piece._points.shape[0]
            shift_ids += piece._connectivity.shape[0]
        widths = {piece._points.shape[1] for piece in pieces}
        if len(widths) != 1:
            raise ValueError("the pieces' points have %s columns: use mesh.pieces"
                             % " and ".join(str(w) for w in sorted(widths)))
        self._point_fields = _join_fields([p._point_fields for p in pieces], "point")
        self._cell_fields = _join_fields([p._cell_fields for p in pieces], "cell")
        self._connectivity = np.concatenate(connectivity)
        self._offsets = np.concatenate(offsets)
        self._types = np.concatenate([piece._types for piece in pieces])
        self._points = np.concatenate([piece._points for piece in pieces])

    def _get(name):
        def get(self):
            self._join()
            return getattr(self, name)
        return property(get)

    points = _get("_points")
    connectivity = _get("_connectivity")
    offsets = _get("_offsets")
    types = _get("_types")
    point_fields = _get("_point_fields")
    cell_fields = _get("_cell_fields")
    del _get

    @property
    def point_data(self):
        return {name: field.values for name, field in self.point_fields.items()}

    @property
    def cell_data(self):
        return {name: field.values for name, field in self.cell_fields.items()}

    @property
    def point_roles(self):
        return {name: field.role for name, field in self.point_fields.items()}

    @property
    def cell_roles(self):
        return {name: field.role for name, field in self.cell_fields.items()}

    @property
    def number_of_points(self):
        return sum(piece._points.shape[0] for piece in self.pieces)

    @property
    def number_of_cells(self):
        return sum(piece._types.shape[0] for piece in self.pieces)

    def __repr__(self):
        return "<gridquill.Mesh: %d points, %d cells, %d piece%s>" % (
            self.number_of_points, self.number_of_cells, len(self.pieces),
            "" if len(self.pieces) == 1 else "s")

    def _runs(self):
        """(start, stop, type, width) of each run of cells of one type and
        one node count, in order."""
        offsets = self.offsets.astype(np.int64)
        types = self.types
        if offsets.shape[0] == 0:
            return []
        widths = np.diff(offsets, prepend=0)
        if widths.min() < 0:
            cell = int(np.argmax(widths < 0))
            raise ValueError("cell %d ends before the cell before it (offsets %s)"
                             % (cell, offsets[max(cell - 1, 0):cell + 1].tolist()))
        change = np.flatnonzero((types[1:] != types[:-1]) | (widths[1:] != widths[:-1])) + 1
        bounds = [0] + change.tolist() + [types.shape[0]]
        return [(a, b, int(types[a]), int(widths[a])) for a, b in zip(bounds[:-1], bounds[1:])]

    def cell_blocks(self):
        """The cells as meshio's blocks: a list of (type, table) with one
        block per run of cells of one type and node count, in order; type
        is meshio's name where the library's table has one, else the VTK
        number; each table holds one row of point ids per cell, in meshio's
        node order."""
        from ._cells import cell_type_table
        table = cell_type_table()
        connectivity = self.connectivity
        offsets = self.offsets.astype(np.int64)
        count = self.number_of_points
        if connectivity.shape[0] and (connectivity.min() < 0 or connectivity.max() >= count):
            bad = int(np.argmax((connectivity < 0) | (connectivity >= count)))
            raise ValueError("connectivity[%d] is %d, not a point id (%d points)"
                             % (bad, int(connectivity[bad]), count))
        blocks = []
        for start, stop, kind, width in self._runs():
            first = int(offsets[start - 1]) if start else 0
            rows = connectivity[first:int(offsets[stop - 1])].reshape(stop - start, width)
            entry = table.get(kind)
            order = entry.meshio_order if entry is not None else None
            if order is not None and width == len(order):
                reordered = np.empty_like(rows)
                reordered[:, list(order)] = rows
                rows = reordered
            name = entry.meshio_name if entry is not None and entry.meshio_name else kind
            blocks.append((name, rows))
        return blocks

    def to_meshio(self):
        """A meshio.Mesh of the same cells (meshio's blocks and node order),
        points, point data and cell data (one array per block). Needs
        meshio; a cell type meshio has no name for raises ValueError."""
        try:
            import meshio
        except ImportError as error:
            raise ImportError("Mesh.to_meshio needs meshio, which is not installed (%s); the "
                              "mesh's arrays and cell_blocks() need nothing" % error) from error
        blocks = self.cell_blocks()
        for name, _ in blocks:
            if not isinstance(name, str):
                raise ValueError("VTK cell type %d has no meshio name" % name)
        runs = self._runs()
        cell_data = {name: [values[a:b] for a, b, _, _ in runs]
                     for name, values in self.cell_data.items()}
        return meshio.Mesh(self.points, blocks, point_data=self.point_data,
                           cell_data=cell_data)


def _join_fields(sections, where):
    names = list(sections[0])
    for index, fields in enumerate(sections):
        if list(fields) != names:
            raise ValueError("piece %d has the %s fields %s, piece 0 has %s: they cannot be "
                             "joined; use mesh.pieces" % (index, where, list(fields), names))
    joined = {}
    for name in names:
        parts = [fields[name] for fields in sections]
        shapes = {part.values.shape[1:] for part in parts}
        if len(shapes) != 1:
            raise ValueError("%s field %r has %s components in different pieces; use "
                             "mesh.pieces" % (where, name, sorted(shapes)))
        roles = {part.role for part in parts}
        role = roles.pop() if len(roles) == 1 else Attribute.NONE
        joined[name] = Field(name, np.concatenate([part.values for part in parts]), role)
    return joined
