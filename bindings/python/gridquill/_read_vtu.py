# SPDX-License-Identifier: BSD-3-Clause
"""read_vtu: an unstructured-grid file (.vtu) back into numpy arrays,
without VTK.

It reads the forms gridquill writes, and the same forms from other writers:
arrays as text ("ascii") or as raw bytes in one appended block ("appended",
encoding "raw"), either byte order, block headers of UInt32 or UInt64. The
XML is read by expat (as VTK reads it); the appended block never goes
through it. Appended arrays are numpy views of one memory mapping (or one
read) of the file; text is parsed by numpy. Everything else a .vtu may hold
(compression, base64, other data-set kinds, polyhedron faces) is refused
with a ValueError that names it.

Nothing in the file is trusted: every count, offset and block size is held
against the others and against the file's length before an array is made,
so a cut or lying file gives a ValueError, never a crash or an allocation
larger than the file.
"""

import mmap
import os
import warnings
import xml.parsers.expat as expat

import numpy as np

from ._records import Attribute

_TYPES = {"Int8": "i1", "UInt8": "u1", "Int16": "i2", "UInt16": "u2", "Int32": "i4",
          "UInt32": "u4", "Int64": "i8", "UInt64": "u8", "Float32": "f4", "Float64": "f8"}
_HEADERS = {"UInt32": "u4", "UInt64": "u8"}
_ORDERS = {"LittleEndian": "<", "BigEndian": ">"}
_ROLES = {"Scalars": Attribute.SCALARS, "Vectors": Attribute.VECTORS,
          "Normals": Attribute.NORMALS, "Tensors": Attribute.TENSORS,
          "TCoords": Attribute.TCOORDS}
_SECTIONS = ("Points", "Cells", "PointData", "CellData")
_DATA_SECTIONS = ("PointData", "CellData")
_PIECE = ["UnstructuredGrid", "Piece"]
_SPACE = b" \t\r\n"
# Text is handed to expat in slices of this size, and expat hands character
# data back in pieces up to it.
_CHUNK = 1 << 22


class _Declared:
    """A DataArray element as the file declares it."""

    def __init__(self, where, attributes):
        self.where = where
        self.name = attributes.get("Name")
        self.type = attributes.get("type")
        self.format = (attributes.get("format") or "").lower()
        self.components = attributes.get("NumberOfComponents", "1")
        self.offset = attributes.get("offset")
        self.text = []

    def label(self):
        return "%s array %r" % (self.where, self.name)


class _PieceDeclared:
    def __init__(self, index, attributes):
        self.index = index
        self.attributes = attributes
        self.arrays = {section: [] for section in _SECTIONS}
        self.roles = {"PointData": {}, "CellData": {}}


class _Document:
    """The element tree that matters, from expat's events."""

    def __init__(self, fail):
        self.fail = fail
        self.root = None
        self.pieces = []
        self.appended = None
        self.path = []
        self.text_target = None

    def start(self, name, attributes):
        path = self.path
        depth = len(path)
        path.append(name)
        if depth == 0:
            self.root = attributes
            if name != "VTKFile":
                self.fail("the root element is <%s>, not <VTKFile>" % name)
            kind = attributes.get("type")
            if kind != "UnstructuredGrid":
                self.fail("a VTK file of type %r; read_vtu reads UnstructuredGrid files only"
                          % kind)
        elif depth == 1 and name == "AppendedData":
            self.appended = attributes
        elif depth == 2 and path[1] == "UnstructuredGrid" and name == "Piece":
            self.pieces.append(_PieceDeclared(len(self.pieces), attributes))
        elif depth == 3 and path[1:3] == _PIECE and name in _SECTIONS:
            if name in _DATA_SECTIONS:
                piece = self.pieces[-1]
                for attribute, role in _ROLES.items():
                    if attribute in attributes:
                        piece.roles[name][role] = attributes[attribute]
        elif depth == 4 and path[1:3] == _PIECE and path[3] in _SECTIONS and name == "DataArray":
            array = _Declared(path[3], attributes)
            self.pieces[-1].arrays[path[3]].append(array)
            if array.format == "ascii":
                self.text_target = array.text

    def end(self, name):
        if len(self.path) == 5:
            self.text_target = None
        self.path.pop()

    def text(self, data):
        if self.text_target is not None and len(self.path) == 5:
            self.text_target.append(data)


class _Source:
    """The file's bytes: a read-only mapping, or one read."""

    def __init__(self, path, memory_map):
        with open(path, "rb") as f:
            size = os.fstat(f.fileno()).st_size
            if size == 0:
                self.data = b""
            elif memory_map:
                self.data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
            else:
                self.data = f.read()
        self.size = len(self.data)


def _tag_end(data, start, fail):
    """The index of the '>' that closes the tag starting at `start`."""
    quote = None
    limit = min(len(data), start + (1 << 16))
    for i in range(start, limit):
        c = data[i]
        if quote is not None:
            if c == quote:
                quote = None
        elif c in b"\"'":
            quote = c
        elif c == 0x3E:
            return i
    fail("the <AppendedData> tag does not end")


class _Reader:
    def __init__(self, path, memory_map):
        self.path = os.fspath(path)
        self.source = _Source(path, memory_map)
        self.data = self.source.data

    def fail(self, what):
        raise ValueError("%s: %s" % (os.fsdecode(self.path), what))

    # -- The XML ----------------------------------------------------------

    def parse(self):
        data = self.data
        if not self.source.size:
            self.fail("the file is empty")
        document = _Document(self.fail)
        parser = expat.ParserCreate()
        parser.buffer_text = True
        parser.buffer_size = _CHUNK
        parser.StartElementHandler = document.start
        parser.EndElementHandler = document.end
        parser.CharacterDataHandler = document.text
        self.block = None
        at = data.find(b"<AppendedData")
        if at < 0:
            end, tail = self.source.size, b""
        else:
            close = _tag_end(data, at, self.fail)
            if data[close - 1] == 0x2F:  # "/>": an empty block
                end, tail = close + 1, b"</VTKFile>"
            else:
                end, tail = close + 1, b"</AppendedData></VTKFile>"
                first = close + 1
                while first < self.source.size and data[first] in _SPACE:
                    first += 1
                if first >= self.source.size:
                    self.fail("the file is cut: it ends where its appended data begin")
                if data[first] != 0x5F:
                    self.fail("the appended data do not begin with '_'")
                self.block = first + 1
        view = memoryview(data)
        try:
            for start in range(0, end, _CHUNK):
                parser.Parse(view[start:min(end, start + _CHUNK)], False)
            parser.Parse(tail, True)
        except expat.ExpatError as error:
            self.fail("not well-formed XML, or cut short: %s" % error)
        finally:
            view.release()
        if document.root is None:
            self.fail("the file holds no element")
        return document

    def header(self, document):
        root = document.root
        order = root.get("byte_order", "LittleEndian")
        if order not in _ORDERS:
            self.fail("byte_order=%r is neither LittleEndian nor BigEndian" % order)
        self.order = _ORDERS[order]
        header = root.get("header_type", "UInt32")
        if header not in _HEADERS:
            self.fail("header_type=%r is neither UInt32 nor UInt64" % header)
        self.header_dtype = np.dtype(self.order + _HEADERS[header])
        self.compressor = root.get("compressor")
        if document.appended is not None:
            encoding = document.appended.get("encoding")
            if encoding != "raw":
                self.fail("appended data of encoding %r: only raw appended data are read"
                          % encoding)
        if not document.pieces:
            self.fail("the file holds no <Piece>")

    # -- Arrays -----------------------------------------------------------

    def components(self, array):
        try:
            count = int(array.components)
        except ValueError:
            self.fail("%s has NumberOfComponents=%r" % (array.label(), array.components))
        if count < 0:
            self.fail("%s has NumberOfComponents=%d" % (array.label(), count))
        # As VTK reads it: 0 components are 1.
        return max(count, 1)

    def values(self, array):
        """The array's values as a flat numpy array (a view for appended)."""
        if array.type not in _TYPES:
            self.fail("%s has type=%r, which is not read (only %s)"
                      % (array.label(), array.type, ", ".join(_TYPES)))
        dtype = np.dtype(self.order + _TYPES[array.type])
        if array.format == "ascii":
            return _parse_text("".join(array.text), dtype.newbyteorder("="), self.fail,
                               array.label())
        if array.format == "appended":
            return self.appended(array, dtype)
        if array.format == "binary":
            self.fail("%s is inline binary (base64), which is not read" % array.label())
        self.fail("%s has format=%r" % (array.label(), array.format))

    def appended(self, array, dtype):
        if self.block is None:
            self.fail("%s is appended, but the file has no appended data" % array.label())
        # VTK names its compressor on text files too, where it compresses
        # nothing: only the block's arrays are compressed.
        if self.compressor:
            self.fail("%s is compressed (compressor=%r), which is not read"
                      % (array.label(), self.compressor))
        try:
            offset = int(array.offset)
        except (TypeError, ValueError):
            self.fail("%s has offset=%r" % (array.label(), array.offset))
        size = self.source.size
        start = self.block + offset
        width = self.header_dtype.itemsize
        if offset < 0 or start + width > size:
            self.fail("%s has offset %d, past the end of the file (%d bytes of appended data)"
                      % (array.label(), offset, size - self.block))
        count = int(np.frombuffer(self.data, self.header_dtype, 1, start)[0])
        if start + width + count > size:
            self.fail("%s declares %d bytes, but the file is cut %d bytes after its offset"
                      % (array.label(), count, size - start - width))
        if count % dtype.itemsize:
            self.fail("%s holds %d bytes, not a whole number of %s values"
                      % (array.label(), count, array.type))
        return np.frombuffer(self.data, dtype, count // dtype.itemsize, start + width)

    def tuples(self, array, values, expected, counted):
        """values shaped (expected, components), or 1-D for one component."""
        components = self.components(array)
        if values.shape[0] != expected * components:
            self.fail("%s holds %d values, where %s and %d component%s call for %d"
                      % (array.label(), values.shape[0], counted, components,
                         "" if components == 1 else "s", expected * components))
        return values if components == 1 else values.reshape(expected, components)

    def count(self, piece, name):
        text = piece.attributes.get(name)
        try:
            value = int(text)
        except (TypeError, ValueError):
            self.fail("piece %d has %s=%r" % (piece.index, name, text))
        if value < 0:
            self.fail("piece %d has %s=%d" % (piece.index, name, value))
        return value

    def piece(self, declared):
        from ._mesh_read import Field, Mesh
        index = declared.index
        points_count = self.count(declared, "NumberOfPoints")
        cells_count = self.count(declared, "NumberOfCells")
        points_counted = "piece %d's NumberOfPoints=%d" % (index, points_count)
        cells_counted = "piece %d's NumberOfCells=%d" % (index, cells_count)

        found = declared.arrays["Points"]
        if not found:
            if points_count:
                self.fail("piece %d has %d points but no points array" % (index, points_count))
            points = np.zeros((0, 3))
        else:
            points = self.tuples(found[0], self.values(found[0]), points_count, points_counted)
            if points.ndim == 1:
                points = points.reshape(points_count, 1)

        cells = {}
        for array in declared.arrays["Cells"]:
            if array.name in ("faces", "faceoffsets"):
                self.fail("piece %d has polyhedron faces (%r), which are not read"
                          % (index, array.name))
            if array.name in ("connectivity", "offsets", "types"):
                cells[array.name] = array
        for name in ("connectivity", "offsets", "types"):
            if name not in cells and cells_count:
                self.fail("piece %d has %d cells but no %s array" % (index, cells_count, name))
        if cells_count or cells:
            offsets = self.tuples(cells["offsets"], self.values(cells["offsets"]), cells_count,
                                  cells_counted)
            types = self.tuples(cells["types"], self.values(cells["types"]), cells_count,
                                cells_counted)
            if offsets.ndim != 1 or types.ndim != 1:
                self.fail("piece %d has offsets or types of several components" % index)
            if offsets.dtype.kind not in "iu" or types.dtype.kind not in "iu":
                self.fail("piece %d has offsets or types that are not integers" % index)
            connectivity = self.values(cells["connectivity"])
            if connectivity.dtype.kind not in "iu":
                self.fail("piece %d has a connectivity of %s values" % (index, connectivity.dtype))
            last = int(offsets[-1]) if cells_count else 0
            if last != connectivity.shape[0] or (cells_count and int(offsets[0]) < 0):
                self.fail("piece %d: its last offset is %d, but its connectivity holds %d values"
                          % (index, last, connectivity.shape[0]))
        else:
            connectivity = np.zeros(0, np.int64)
            offsets = np.zeros(0, np.int64)
            types = np.zeros(0, np.uint8)

        sections = {}
        for section, expected, counted in (("PointData", points_count, points_counted),
                                           ("CellData", cells_count, cells_counted)):
            names = [array.name for array in declared.arrays[section]]
            roles = _roles(declared.roles[section], names)
            fields = {}
            for array in declared.arrays[section]:
                if array.name is None:
                    self.fail("piece %d has a %s array without a Name" % (index, section))
                if array.name in fields:
                    self.fail("piece %d has two %s arrays named %r" % (index, section, array.name))
                values = self.tuples(array, self.values(array), expected, counted)
                fields[array.name] = Field(array.name, values,
                                           roles.get(array.name, Attribute.NONE))
            sections[section] = fields
        return Mesh(points, connectivity, offsets, types, sections["PointData"],
                    sections["CellData"])

    def read(self):
        document = self.parse()
        self.header(document)
        return [self.piece(declared) for declared in document.pieces]


def _roles(lists, names):
    """Name -> role from a section's attributes (Scalars="T"). A list that
    is no name itself is split at commas, as gridquill joins two arrays of
    one role."""
    known = set(names)
    found = {}
    for role, text in lists.items():
        for name in ([text] if text in known else text.split(",")):
            if name in known:
                found.setdefault(name, role)
    return found


def _parse_text(text, dtype, fail, what):
    """Whitespace-separated numbers in `text` as an array of `dtype`; every
    token must be one value of that type."""
    kind = dtype.kind
    if kind == "f":
        parse = dtype
    elif dtype == np.uint64:
        if "-" in text:
            fail("%s holds a negative value, which UInt64 cannot hold" % what)
        parse = dtype
    else:
        parse = np.dtype(np.int64)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        values = np.fromstring(text, dtype=parse, sep=" ")
    if caught or (values.shape[0] == 0 and text.strip()):
        fail("%s holds text that is not a list of %s values" % (what, dtype.name))
    if kind in "iu" and dtype.itemsize == 8 and values.shape[0]:
        # numpy holds a 64-bit number past the type's range at its end:
        # values at an end are told from such text by their tokens.
        info = np.iinfo(dtype)
        ends = np.flatnonzero((values == info.min) | (values == info.max))
        if ends.shape[0]:
            tokens = text.split()
            for index in ends.tolist():
                if int(tokens[index]) != int(values[index]):
                    fail("%s holds %s, outside the range of %s"
                         % (what, tokens[index], dtype.name))
    if kind in "iu" and parse != dtype and values.shape[0]:
        info = np.iinfo(dtype)
        if values.min() < info.min or values.max() > info.max:
            fail("%s holds a value outside the range of %s" % (what, dtype.name))
        values = values.astype(dtype)
    return values


def read_pieces(path, memory_map=True):
    """The pieces of the file as a list of Mesh, one per piece."""
    return _Reader(path, memory_map).read()


def read_vtu(path, memory_map=True):
    """Reads an unstructured-grid file into a gridquill.Mesh (its points,
    cells, point and cell fields with their roles, and its pieces).

    Reads what gridquill writes (text and appended arrays, both byte
    orders, any number of pieces, every data type) and other writers'
    uncompressed ascii and raw appended files with UInt32 or UInt64 block
    headers; refuses anything else with a ValueError that names it. A file
    that is cut, or whose counts, offsets or sizes disagree, raises
    ValueError; one that cannot be opened, OSError.

    memory_map: True maps the file and makes its appended arrays read-only
    views of the mapping, which keeps the file open while any of them
    lives (on Windows it cannot then be replaced or removed); False reads
    the file once into memory and views that instead. Text arrays are
    parsed either way. (gridquill's writers replace a file by a new one,
    so rewriting a step leaves arrays read from it as they were; a program
    that cuts a mapped file short in place would make them fault.)
    """
    from ._mesh_read import Mesh
    return Mesh._of_pieces(read_pieces(path, memory_map))
