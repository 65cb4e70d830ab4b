# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check against single faults in a good file: each mutation of a
file written through the library gives exactly its lines and exit status.
Also the .pvd checks, --strict, --json and the path without mmap."""
import json
import os
import re
import shutil
import struct
import tempfile
import unittest
import zlib

import numpy as np

import gridquill as gq
from checker import run_check

POINTS = np.array([[i % 3, i // 3 % 2, i // 6] for i in range(12)], np.float64)
CONNECTIVITY = np.array([0, 1, 4, 3, 6, 7, 10, 9, 1, 2, 5, 4, 7, 8, 11, 10], np.int64)
OFFSETS = np.array([8, 16], np.int64)
TYPES = np.array([12, 12], np.uint8)
T = 300.0 + 10.0 * POINTS[:, 0]
U = np.tile(np.array([1.0, 0.5, 0.0], np.float32), (12, 1))
ID = np.array([100, 101], np.int32)
SUMMARY = "gridquill-check: 1 file checked, %s"

# Where each array's 8-byte count lies in the appended block of the
# appended file (arrays in file order, each 8 bytes of count + its values).
LAYOUT = {}
_at = 0
for _name, _values in (("points", POINTS), ("connectivity", CONNECTIVITY), ("offsets", OFFSETS),
                       ("types", TYPES), ("T", T), ("U", U), ("id", ID)):
    LAYOUT[_name] = _at
    _at += 8 + _values.nbytes
BLOCK_LENGTH = _at


def write_good(path, appended, pieces=1, points=POINTS):
    keep = []
    make = gq.DataArray.appended if appended else gq.DataArray.text
    piece_list = []
    for _ in range(pieces):
        structure = [make(points, "p", components=3), make(CONNECTIVITY, "c"),
                     make(OFFSETS, "o"), make(TYPES, "t")]
        point_data = [make(T, "T", gq.Attribute.SCALARS), make(U, "U", gq.Attribute.VECTORS)]
        cell_data = [make(ID, "id", gq.Attribute.SCALARS)]
        piece = gq.Piece(12, 2, *structure, point_data=point_data, cell_data=cell_data)
        keep += structure + point_data + cell_data + [piece]
        piece_list.append(piece)
    gq.write_vtu_file(path, piece_list)
    for record in reversed(keep):
        record.close()


def replace(data, old, new, count=1):
    assert data.count(old) >= count, (old, data[:2000])
    return data.replace(old, new, count)


def block_start(data):
    return data.index(b'<AppendedData encoding="raw">_') + len(b'<AppendedData encoding="raw">_')


def patch(data, array, index, fmt, value):
    """Sets value `index` of an appended array (index -1: its byte count)."""
    at = block_start(data) + LAYOUT[array] + (0 if index < 0 else 8 + index * struct.calcsize(fmt))
    packed = struct.pack("<" + fmt, value)
    return data[:at] + packed + data[at + len(packed):]


def text_values(data, name, old, new):
    """Replaces the text of the DataArray named `name`."""
    head = b'Name="%s"' % name
    start = data.index(b">", data.index(head)) + 1
    end = data.index(b"</DataArray>", start)
    assert data[start:end] == old, data[start:end]
    return data[:start] + new + data[end:]


# The text file with cell 0 a polyhedron: the hexahedron's six faces as a
# face stream, faceoffsets -1 for the hexahedron that stays (as VTK writes).
FACES = b"6 4 0 3 4 1 4 6 7 10 9 4 0 1 7 6 4 1 4 10 7 4 4 3 9 10 4 3 0 6 9"


def with_polyhedron(text):
    data = text_values(text, b"types", b"12 12", b"42 12")
    at = data.index(b"</Cells>")
    arrays = b"".join(
        b'\t<DataArray Name="%s" type="Int64" format="Ascii" NumberOfComponents="1">%s'
        b'</DataArray>\n\t\t\t' % (name, values)
        for name, values in ((b"faces", FACES), (b"faceoffsets", b"31 -1")))
    return data[:at] + arrays + data[at:]


def compressed(appended):
    """The appended file with each array zlib-compressed as one block."""
    start = block_start(appended)
    end = start + BLOCK_LENGTH
    block, offsets, at = b"", {}, 0
    for name in LAYOUT:
        size = struct.unpack("<Q", appended[start + LAYOUT[name]:start + LAYOUT[name] + 8])[0]
        raw = appended[start + LAYOUT[name] + 8:start + LAYOUT[name] + 8 + size]
        packed = zlib.compress(raw)
        offsets[LAYOUT[name]] = at
        block += struct.pack("<4Q", 1, len(raw), len(raw), len(packed)) + packed
        at += 32 + len(packed)
    head = re.sub(rb'offset="(\d+)"', lambda m: b'offset="%d"' % offsets[int(m.group(1))],
                  appended[:start])
    head = replace(head, b'header_type="UInt64"',
                   b'header_type="UInt64" compressor="vtkZLibDataCompressor"')
    return head + block + appended[end:]


def compressed_size(data, array, more):
    """Adds `more` to the compressed size of an array's one block."""
    start = block_start(data)
    offset = int(re.search(rb'Name="%s"[^>]*offset="(\d+)"' % array, data).group(1))
    at = start + offset + 24
    size = struct.unpack("<Q", data[at:at + 8])[0]
    return data[:at] + struct.pack("<Q", size + more) + data[at + 8:]


def derived_bases(good):
    """The bases made from the written files by hand: a polyhedron, zlib."""
    return {"polyhedron": with_polyhedron(good["text"]), "compressed": compressed(good["appended"])}


def before_piece(data, xml):
    at = data.index(b"<Piece")
    return data[:at] + xml + b"\n\t\t" + data[at:]


def after_piece(data, xml):
    at = data.index(b"</Piece>") + len(b"</Piece>")
    return data[:at] + b"\n\t\t" + xml + data[at:]


def without_cells(data, last=False):
    at = data.rindex(b"<Cells>") if last else data.index(b"<Cells>")
    return data[:at] + data[data.index(b"</Cells>", at) + len(b"</Cells>"):]


def field(tuples, values, components=1, type_name=b"Float64"):
    return (b'<FieldData>\n\t\t\t<DataArray Name="f" type="%s" format="ascii" '
            b'NumberOfComponents="%d" NumberOfTuples="%d">%s</DataArray>\n\t\t</FieldData>'
            % (type_name, components, tuples, values))


def second_piece(data, change):
    at = data.rindex(b"<Piece")
    return data[:at] + change(data[at:])


def grow(data, array, extra):
    """Appends `extra` bytes to an appended array's values, its byte count
    and the offsets after it moved to match."""
    start = block_start(data)
    at = start + LAYOUT[array]
    size = struct.unpack("<Q", data[at:at + 8])[0]
    end = at + 8 + size
    head = re.sub(rb'offset="(\d+)"', lambda m: b'offset="%d"' % (
        int(m.group(1)) + (len(extra) if int(m.group(1)) > LAYOUT[array] else 0)), data[:start])
    return (head + data[start:at] + struct.pack("<Q", size + len(extra)) + data[at + 8:end] +
            extra + data[end:])


E = "m.vtu: error: "
W = "m.vtu: warning: "
OFFSET_END = E + 'piece 0, Cells, array "offsets", index 1: the last offset is %d; connectivity holds %d values'
SPARE = (W + 'piece 0, Cells, array "offsets", index 1: the last offset is %d; connectivity holds '
         '%d values; readers leave the values after it unused')
D = E + 'piece 0, Cells, array "%s": '

# (what, base file, mutation, expected problem lines, summary, exit status)
CASES = [
    ("offsets given as starts {0,8}", "text",
     lambda d: text_values(d, b"offsets", b"8 16", b"0 8"),
     [D % "offsets" + "the first offset is 0: the offsets look like where each cell starts; "
                      "VTK XML offsets are where each cell ends",
      SPARE % (8, 16),
      E + 'piece 0, Cells, array "types", index 0: a hexahedron (type 12) has 8 nodes, the '
          'offsets give it 0; 1 cell in all'],
     "2 errors, 1 warning", 1),
    ("connectivity id -1", "text",
     lambda d: text_values(d, b"connectivity", b"0 1 4 3 6 7 10 9 1 2 5 4 7 8 11 10",
                           b"0 1 4 3 6 -1 10 9 1 2 5 4 7 8 11 10"),
     [E + 'piece 0, Cells, array "connectivity", index 5: point id -1 is outside 0..11 '
          '(NumberOfPoints 12); 1 id in all'],
     "1 error, 0 warnings", 1),
    ("connectivity id -7, appended", "appended",
     lambda d: patch(d, "connectivity", 2, "q", -7),
     [E + 'piece 0, Cells, array "connectivity", index 2: point id -7 is outside 0..11 '
          '(NumberOfPoints 12); 1 id in all'],
     "1 error, 0 warnings", 1),
    ("connectivity id 1000000, appended", "appended",
     lambda d: patch(d, "connectivity", 15, "q", 1000000),
     [E + 'piece 0, Cells, array "connectivity", index 15: point id 1000000 is outside 0..11 '
          '(NumberOfPoints 12); 1 id in all'],
     "1 error, 0 warnings", 1),
    ("an id equal to the point count", "text",
     lambda d: text_values(d, b"connectivity", b"0 1 4 3 6 7 10 9 1 2 5 4 7 8 11 10",
                           b"0 1 4 3 6 7 10 9 1 2 5 4 7 8 12 10"),
     [E + 'piece 0, Cells, array "connectivity", index 14: point id 12 is outside 0..11 '
          '(NumberOfPoints 12); 1 id in all'],
     "1 error, 0 warnings", 1),
    ("1-based ids", "text",
     lambda d: text_values(d, b"connectivity", b"0 1 4 3 6 7 10 9 1 2 5 4 7 8 11 10",
                           b"1 2 5 4 7 8 11 10 2 3 6 5 8 9 12 11"),
     [D % "connectivity" + "the point ids run from 1 to 12: they look numbered from 1; VTK's "
                           "point ids start at 0",
      E + 'piece 0, Cells, array "connectivity", index 14: point id 12 is outside 0..11 '
          '(NumberOfPoints 12); 1 id in all'],
     "2 errors, 0 warnings", 1),
    ("Int64 connectivity declared Int32", "appended",
     lambda d: replace(d, b'Name="connectivity" type="Int64"', b'Name="connectivity" type="Int32"'),
     [D % "connectivity" + "connectivity holds twice the values the offsets use, every second "
                           "one 0: they look like Int64 ids declared Int32",
      SPARE % (16, 32)],
     "1 error, 1 warning", 1),
    ("11 values of T for 12 points", "text",
     lambda d: text_values(d, b"T", b" ".join([b"300.000000"] * 3 + [b"310.000000"] * 0)[:0] +
                           d[d.index(b">", d.index(b'Name="T"')) + 1:
                             d.index(b"</DataArray>", d.index(b'Name="T"'))],
                           d[d.index(b">", d.index(b'Name="T"')) + 1:
                             d.index(b"</DataArray>", d.index(b'Name="T"'))].rsplit(b" ", 1)[0]),
     [E + 'piece 0, PointData, array "T": holds 11 values; NumberOfPoints 12 need 12'],
     "1 error, 0 warnings", 1),
    ("NumberOfPoints 13 for 12 points", "appended",
     lambda d: replace(d, b'NumberOfPoints="12"', b'NumberOfPoints="13"'),
     [E + 'piece 0, Points, array "points": holds 36 values; NumberOfPoints 13 x 3 components '
          'need 39',
      E + 'piece 0, PointData, array "T": holds 12 values; NumberOfPoints 13 need 13',
      E + 'piece 0, PointData, array "U": holds 36 values; NumberOfPoints 13 x 3 components '
          'need 39'],
     "3 errors, 0 warnings", 1),
    ("counts never set", "appended",
     lambda d: replace(d, b'NumberOfPoints="12" NumberOfCells="2"',
                       b'NumberOfPoints="0" NumberOfCells="0"'),
     [E + 'piece 0, Points, array "points": holds 36 values; NumberOfPoints 0 x 3 components '
          'need 0',
      E + 'piece 0, Cells, array "connectivity", index 0: point id 0 given, but NumberOfPoints '
          'is 0; 16 ids in all',
      E + 'piece 0, Cells, array "offsets": holds 2 values; NumberOfCells 0 need 0',
      E + 'piece 0, Cells, array "types": holds 2 values; NumberOfCells 0 need 0',
      E + 'piece 0, PointData, array "T": holds 12 values; NumberOfPoints 0 need 0',
      E + 'piece 0, PointData, array "U": holds 36 values; NumberOfPoints 0 x 3 components '
          'need 0',
      E + 'piece 0, CellData, array "id": holds 2 values; NumberOfCells 0 need 0'],
     "7 errors, 0 warnings", 1),
    ("unknown cell type", "text",
     lambda d: text_values(d, b"types", b"12 12", b"12 99"),
     [E + 'piece 0, Cells, array "types", index 1: cell type 99 is no VTK cell type; 1 cell in all'],
     "1 error, 0 warnings", 1),
    ("tetrahedron of 8 nodes", "text",
     lambda d: text_values(d, b"types", b"12 12", b"10 12"),
     [E + 'piece 0, Cells, array "types", index 0: a tetrahedron (type 10) has 4 nodes, the '
          'offsets give it 8; 1 cell in all'],
     "1 error, 0 warnings", 1),
    ("falling offsets", "text",
     lambda d: text_values(d, b"offsets", b"8 16", b"16 8"),
     [E + 'piece 0, Cells, array "offsets", index 1: offset 8 is below the one before it (16); '
          'offsets are where each cell ends; 1 offset out of order',
      SPARE % (8, 16)],
     "1 error, 1 warning", 1),
    ("no types array", "text",
     lambda d: replace(d, b'Name="types"', b'Name="kinds"'),
     [E + 'piece 0, Cells, array "types": no types array; NumberOfCells is not 0'],
     "1 error, 0 warnings", 1),
    ("text -inf", "text",
     lambda d: replace(d, b"310.000000", b"-inf"),
     [E + 'piece 0, PointData, array "T", index 1: text value -inf (1 value not finite); VTK '
          'reads a text -inf as inf and rejects a text array that ends in nan or inf'],
     "1 error, 0 warnings", 1),
    ("text that is no number", "text",
     lambda d: replace(d, b"310.000000", b"31O.0"),
     [E + 'piece 0, PointData, array "T", index 1: text value "31O.0" is no number'],
     "1 error, 0 warnings", 1),
    ("text that does not fit its type", "text",
     lambda d: text_values(d, b"types", b"12 12", b"12 300"),
     [E + 'piece 0, Cells, array "types", index 1: text value "300" does not fit UInt8'],
     "1 error, 0 warnings", 1),
    ("NumberOfComponents -1", "appended",
     lambda d: replace(d, b'Name="T" type="Float64" format="Appended" NumberOfComponents="1"',
                       b'Name="T" type="Float64" format="Appended" NumberOfComponents="-1"'),
     [E + 'piece 0, PointData, array "T": NumberOfComponents is -1; VTK aborts the reading '
          'process on a negative count'],
     "1 error, 0 warnings", 1),
    ("NumberOfComponents 0", "appended",
     lambda d: replace(d, b'Name="T" type="Float64" format="Appended" NumberOfComponents="1"',
                       b'Name="T" type="Float64" format="Appended" NumberOfComponents="0"'),
     [W + 'piece 0, PointData, array "T": NumberOfComponents is 0; readers take it as 1'],
     "0 errors, 1 warning", 0),
    ("points of 2 components", "appended",
     lambda d: replace(d, b'Name="points" type="Float64" format="Appended" NumberOfComponents="3"',
                       b'Name="points" type="Float64" format="Appended" NumberOfComponents="2"'),
     [E + 'piece 0, Points, array "points": NumberOfComponents is 2; points need 3',
      E + 'piece 0, Points, array "points": holds 36 values; NumberOfPoints 12 x 2 components '
          'need 24'],
     "2 errors, 0 warnings", 1),
    ("an empty name", "appended",
     lambda d: replace(d, b'Name="id"', b'Name=""'),
     [E + 'piece 0, CellData, array "": array 1 of CellData has an empty name; VTK\'s reader '
          'then fails and gives an empty grid',
      W + 'piece 0, CellData: Scalars="id" names no array of CellData; no array is the active '
          'Scalars'],
     "1 error, 1 warning", 1),
    ("a repeated name", "appended",
     lambda d: replace(replace(d, b'Name="U" type="Float32" format="Appended" NumberOfComponents="3"',
                               b'Name="T" type="Float32" format="Appended" NumberOfComponents="3"'),
                       b'Vectors="U"', b'Vectors="T"'),
     [W + 'piece 0, PointData, array "T": a second array of this name (arrays 1 and 2); readers '
          'find only the first',
      # Vectors="T" finds the first T, of 1 component.
      W + 'piece 0, PointData, array "T": Vectors of 1 component; VTK makes no array the active '
          'Vectors then'],
     "0 errors, 2 warnings", 0),
    ("two arrays under one role", "appended",
     lambda d: replace(d, b'<PointData Scalars="T" Vectors="U">', b'<PointData Scalars="T,U">'),
     [W + 'piece 0, PointData: Scalars="T,U" lists 2 arrays; VTK looks for one array of that '
          'whole name and makes none the active Scalars'],
     "0 errors, 1 warning", 0),
    ("a role naming no array", "appended",
     lambda d: replace(d, b'<CellData Scalars="id">', b'<CellData Scalars="ID">'),
     [W + 'piece 0, CellData: Scalars="ID" names no array of CellData; no array is the active '
          'Scalars'],
     "0 errors, 1 warning", 0),
    ("an ampersand in a name", "appended",
     lambda d: replace(d, b'Name="id"', b'Name="a&b"'),
     [E + 'not well-formed XML: line 17, column 25: not well-formed (invalid token); the name '
          '"a&b" holds "&", which XML takes as &amp; only'],
     "1 error, 0 warnings", 1),
    ("not a VTKFile", "appended",
     lambda d: replace(replace(d, b"<VTKFile ", b"<VTKFiles "), b"</VTKFile>", b"</VTKFiles>"),
     [E + "the root element is <VTKFiles>; VTK files have <VTKFile>"],
     "1 error, 0 warnings", 1),
    ("unknown byte order", "appended",
     lambda d: replace(d, b'byte_order="LittleEndian"', b'byte_order="Little"'),
     [E + 'byte_order "Little" is neither LittleEndian nor BigEndian'],
     "1 error, 0 warnings", 1),
    ("appended offset outside the block", "appended",
     lambda d: replace(d, b'offset="%d"' % LAYOUT["id"], b'offset="99999"'),
     [E + 'piece 0, CellData, array "id": offset 99999 is outside the appended block (%d bytes)'
      % BLOCK_LENGTH],
     "1 error, 0 warnings", 1),
    # Readers read the bytes the counts need, whatever the count says.
    ("byte count past the block", "appended",
     lambda d: patch(d, "id", -1, "Q", 1000),
     [W + 'piece 0, CellData, array "id": at offset %d the byte count is 1000; the counts need 8 '
          'bytes, which readers read' % LAYOUT["id"]],
     "0 errors, 1 warning", 0),
    ("a byte count into the next array", "appended",
     lambda d: patch(d, "T", -1, "Q", 100),
     [W + 'piece 0, PointData, array "T": at offset %d the byte count is 100; the counts need 96 '
          'bytes, which readers read' % LAYOUT["T"]],
     "0 errors, 1 warning", 0),
    ("two arrays at one offset", "appended",
     lambda d: replace(d, b'offset="%d"' % LAYOUT["offsets"], b'offset="%d"' % LAYOUT["connectivity"]),
     [E + 'piece 0, Cells, array "offsets": bytes %d to %d of the appended block overlap those '
          'of piece 0, Cells, array "connectivity"' % (LAYOUT["connectivity"], LAYOUT["offsets"]),
      # Readers read the first two values as the offsets: 0 and 1.
      D % "offsets" + "the first offset is 0: the offsets look like where each cell starts; "
                      "VTK XML offsets are where each cell ends",
      W + 'piece 0, Cells, array "offsets": holds 16 values; NumberOfCells 2 need 2; readers '
          'read the first 2 and leave the rest unused',
      SPARE % (1, 16),
      E + 'piece 0, Cells, array "types", index 0: a hexahedron (type 12) has 8 nodes, the '
          'offsets give it 0; 2 cells in all'],
     "3 errors, 2 warnings", 1),
    ("bytes after the last array", "appended",
     lambda d: replace(d, b"</AppendedData>", b"xx</AppendedData>"),
     [W + "2 bytes of the appended block after the last array's data belong to no array"],
     "0 errors, 1 warning", 0),
    ("the closing tags garbled", "appended",
     lambda d: replace(d, b"</VTKFile>", b"</VTKFilx>"),
     [W + "</VTKFile> is missing after the appended block; VTK 9.1 and ParaView 5.11 never parse "
          "past the block"],
     "0 errors, 1 warning", 0),
    ("a file cut inside the block", "appended",
     lambda d: d[:block_start(d) + LAYOUT["U"] + 20],
     [W + "the file ends inside the appended block: </AppendedData> is missing; VTK 9.1 and "
          "ParaView 5.11 never parse past the block",
      E + 'piece 0, PointData, array "U": at offset %d, 152 bytes reach past the end of the '
          'appended block (%d bytes)' % (LAYOUT["U"], LAYOUT["U"] + 20),
      E + 'piece 0, CellData, array "id": offset %d is outside the appended block (%d bytes)'
      % (LAYOUT["id"], LAYOUT["U"] + 20)],
     "2 errors, 1 warning", 1),
    ("no _ before the block", "appended",
     lambda d: replace(d, b'encoding="raw">_', b'encoding="raw">#'),
     [E + 'the appended block starts with "#", not "_"; VTK 9.1 and ParaView 5.11 warn, then '
          'read no array'],
     "1 error, 0 warnings", 1),
]

ID_LINE = b'<DataArray Name="id" type="Int32" format="Ascii" NumberOfComponents="1">100 101</DataArray>'
CONNECTIVITY_TEXT = b"0 1 4 3 6 7 10 9 1 2 5 4 7 8 11 10"

# A cell array of several components: VTK 9.1 reads no cells ("could not
# be created with one component"), which the test below checks as well; in
# the reader table (tools/gridquill-check/reader_table.json) too.
CELL_COMPONENTS = [
    ("connectivity of 4 components", "text",
     lambda d: replace(d, b'Name="connectivity" type="Int64" format="Ascii" NumberOfComponents="1"',
                       b'Name="connectivity" type="Int64" format="Ascii" NumberOfComponents="4"'),
     [E + 'piece 0, Cells, array "connectivity": NumberOfComponents is 4; connectivity need 1: '
          'VTK 9.1 reads no cells from it'],
     "1 error, 0 warnings", 1),
    ("offsets of 7 components", "appended",
     lambda d: replace(d, b'Name="offsets" type="Int64" format="Appended" NumberOfComponents="1"',
                       b'Name="offsets" type="Int64" format="Appended" NumberOfComponents="7"'),
     [E + 'piece 0, Cells, array "offsets": NumberOfComponents is 7; offsets need 1: VTK 9.1 '
          'reads no cells from it'],
     "1 error, 0 warnings", 1),
    ("types of 3 components", "text",
     lambda d: replace(d, b'Name="types" type="UInt8" format="Ascii" NumberOfComponents="1"',
                       b'Name="types" type="UInt8" format="Ascii" NumberOfComponents="3"'),
     [E + 'piece 0, Cells, array "types": NumberOfComponents is 3; types need 1: VTK 9.1 reads '
          'no cells from it'],
     "1 error, 0 warnings", 1),
]

# Faults that readers treat otherwise than they look; with CASES, the cases
# of the reader table (tools/gridquill-check/reader_table.json).
TRUTH_CASES = [
    ("two cell arrays of one name", "text",
     lambda d: replace(d, ID_LINE, ID_LINE + b"\n" + ID_LINE),
     [E + 'piece 0, CellData, array "id": a second array of this name (arrays 1 and 2); '
          'ParaView 5.11 crashes on this; VTK 9.1 finds only the first'],
     "1 error, 0 warnings", 1),
    ("a polyhedron without faces", "text",
     lambda d: text_values(d, b"types", b"12 12", b"42 12"),
     [E + 'piece 0, Cells, array "types", index 0: a polyhedron (type 42) without faces and '
          'faceoffsets arrays; 1 cell in all; ParaView 5.11 crashes on it (Shrink), VTK 9.1 '
          'reads it without faces'],
     "1 error, 0 warnings", 1),
    ("a nan coordinate, appended", "appended",
     lambda d: patch(d, "points", 4, "d", float("nan")),
     [E + 'piece 0, Points, array "points", index 1: coordinate nan (1 value not finite); '
          'ParaView 5.11 then shows nothing or wrong cells'],
     "1 error, 0 warnings", 1),
    ("an inf coordinate, text", "text",
     lambda d: replace(d, b"2.000000 1.000000 1.000000<", b"2.000000 1.000000 inf<"),
     [E + 'piece 0, Points, array "points", index 11: coordinate inf (1 value not finite); '
          'ParaView 5.11 then shows nothing or wrong cells'],
     "1 error, 0 warnings", 1),
    ("a > in a text array's name", "text",
     lambda d: replace(replace(d, b'Name="T"', b'Name="a>b"'), b'Scalars="T"', b'Scalars="a>b"'),
     [E + 'piece 0, PointData, array "a>b": the name of a text array holds ">"; VTK then looks '
          'for the values after it and fails (written as &gt; it reads)'],
     "1 error, 0 warnings", 1),
    ("a > in a text array's name, escaped", "text",
     lambda d: replace(replace(d, b'Name="T"', b'Name="a&gt;b"'), b'Scalars="T"',
                       b'Scalars="a&gt;b"'),
     [], "0 errors, 0 warnings", 0),
    ("a text nan inside an array", "text",
     lambda d: replace(d, b"310.000000", b"nan"),
     [W + 'piece 0, PointData, array "T", index 1: text value nan (1 value not finite); readers '
          'read it as written'],
     "0 errors, 1 warning", 0),
    ("a piece of no cells with stand-in values", "text",
     lambda d: text_values(text_values(text_values(text_values(
         replace(d, b'NumberOfCells="2"', b'NumberOfCells="0"'),
         b"connectivity", CONNECTIVITY_TEXT, b"0 1 4 3 6 7 10 9"),
         b"offsets", b"8 16", b"8"), b"types", b"12 12", b"12"), b"id", b"100 101", b"100"),
     [W + 'piece 0, Cells, array "%s": holds 1 value though NumberOfCells is 0; readers read '
          'none of them' % name for name in ("offsets", "types")] +
     [W + 'piece 0, CellData, array "id": holds 1 value though NumberOfCells is 0; readers read '
          'none of them'],
     "0 errors, 3 warnings", 0),
    ("connectivity values after the last offset", "text",
     lambda d: text_values(d, b"connectivity", CONNECTIVITY_TEXT, CONNECTIVITY_TEXT + b" 0 1 2 3"),
     [SPARE % (16, 20)],
     "0 errors, 1 warning", 0),
    ("offsets given as n+1 starts", "text",
     lambda d: text_values(d, b"offsets", b"8 16", b"0 8 16"),
     [D % "offsets" + "the offsets are the 3 starts of the cells and the end of the last, as in "
                      "VTK's legacy cell arrays; VTK XML offsets are the end of each cell only: "
                      "drop the leading 0",
      E + 'piece 0, Cells, array "offsets": holds 3 values; NumberOfCells 2 need 2'],
     "2 errors, 0 warnings", 1),
    ("an offset into another array's data", "appended",
     lambda d: replace(d, b'offset="%d"' % LAYOUT["types"], b'offset="%d"' % (LAYOUT["offsets"] + 8)),
     [D % "types" + 'offset %d lies inside the data of piece 0, Cells, array "offsets" (bytes %d '
                    'to %d): the offset is likely wrong'
      % (LAYOUT["offsets"] + 8, LAYOUT["offsets"], LAYOUT["types"]),
      D % "types" + 'bytes %d to %d of the appended block overlap those of piece 0, Cells, array '
                    '"offsets"' % (LAYOUT["offsets"] + 8, LAYOUT["types"]),
      W + 'piece 0, Cells, array "types": holds 8 values; NumberOfCells 2 need 2; readers read '
          'the first 2 and leave the rest unused',
      E + 'piece 0, Cells, array "types", index 0: a hexagonal prism (type 16) has 12 nodes, the '
          'offsets give it 8; 2 cells in all'],
     "3 errors, 1 warning", 1),
]

U_TEXT = b" ".join([b"1.000000 0.500000 0.000000"] * 12)
T_END = b"320.000000</DataArray>\n\t\t\t\t<DataArray Name=\"U\""
# Shapes other writers make that ParaView 5.11 trips on, or reads where it
# looks as if it would not: (what, base file, mutation).
NEW_CASES = [
    ("a polyhedron with its faces", "polyhedron", lambda d: d),
    ("a face point id out of range", "polyhedron",
     lambda d: replace(d, FACES, FACES.replace(b"4 0 3 4 1", b"4 0 3 40 1"))),
    ("a face's point count wrong", "polyhedron",
     lambda d: replace(d, FACES, FACES.replace(b"4 6 7 10 9", b"3 6 7 10 9"))),
    ("a face count too big", "polyhedron", lambda d: replace(d, FACES, b"7" + FACES[1:])),
    # Two point counts off by one that add up: the stream reads, as other faces.
    ("two faces' point counts off by one", "polyhedron",
     lambda d: replace(d, FACES, FACES.replace(b"4 0 3 4 1 4 6 7 10 9", b"3 0 3 4 5 1 6 7 10 9"))),
    ("faceoffsets past the end of faces", "polyhedron",
     lambda d: replace(d, b">31 -1<", b">40 -1<")),
    ("faceoffsets shorter than the cells", "polyhedron", lambda d: replace(d, b">31 -1<", b">31<")),
    ("faces values after the last polyhedron", "polyhedron",
     lambda d: replace(d, FACES, FACES + b" 0 0")),
    ("a piece without Cells", "text", without_cells),
    ("a piece of points without Cells, no cells", "text",
     lambda d: text_values(replace(without_cells(d), b'NumberOfCells="2"', b'NumberOfCells="0"'),
                           b"id", b"100 101", b"")),
    ("a bare empty piece alone", "text",
     lambda d: d[:d.index(b"<Piece")] + b"<Piece/>" + d[d.index(b"</Piece>") + 8:]),
    ("a full piece beside a bare empty piece", "text", lambda d: after_piece(d, b"<Piece/>")),
    ("a piece without Cells beside a full piece", "pieces", lambda d: without_cells(d, True)),
    ("FieldData of 5 tuples holding 2 values", "text",
     lambda d: before_piece(d, field(5, b"1 2"))),
    ("FieldData of 2 tuples holding 3 values", "text",
     lambda d: before_piece(d, field(2, b"1 2 3"))),
    ("FieldData of 2 tuples of 2 components holding 3 values", "text",
     lambda d: before_piece(d, field(2, b"1 2 3", 2))),
    ("FieldData of an unknown type", "text",
     lambda d: before_piece(d, field(2, b"1 2", type_name=b"Float65"))),
    ("FieldData of a string", "text",
     lambda d: before_piece(d, field(1, b"104 105 0", type_name=b"String"))),
    ("components differing between pieces", "pieces",
     lambda d: second_piece(d, lambda p: text_values(
         replace(p, b'Name="U" type="Float32" format="Ascii" NumberOfComponents="3"',
                 b'Name="U" type="Float32" format="Ascii" NumberOfComponents="2"'),
         b"U", U_TEXT, b" ".join([b"1.000000 0.500000"] * 12)))),
    ("13 values of T for 12 points", "text",
     lambda d: replace(d, T_END, T_END.replace(b"320.000000<", b"320.000000 5<"))),
    ("13 values of T for 12 points, appended", "appended",
     lambda d: grow(d, "T", struct.pack("<d", 5.0))),
    ("37 values of U for 12 points", "text",
     lambda d: text_values(d, b"U", U_TEXT, U_TEXT + b" 4")),
    ("3 types for 2 cells", "text", lambda d: text_values(d, b"types", b"12 12", b"12 12 12")),
    ("3 offsets for 2 cells", "text", lambda d: text_values(d, b"offsets", b"8 16", b"8 16 16")),
    ("a compressed size 7 bytes into the next array", "compressed",
     lambda d: compressed_size(d, b"points", 7)),
    ("a compressed size past the block", "compressed",
     lambda d: compressed_size(d, b"id", 7)),
]

# What the checker says of each case of NEW_CASES: (lines, summary, exit status).
NEW_VERDICTS = {
    'a polyhedron with its faces': (
        [],
        '0 errors, 0 warnings', 0),
    'a face point id out of range': (
        [
         E + 'piece 0, Cells, array "faces", index 4: point id 40 is outside 0..11 (NumberOfPoints'
             " 12); 1 id in all; ParaView 5.11 crashes once Shrink's output is shown, VTK 9.1 "
             'reads a face of a point that is not there',
        ],
        '1 error, 0 warnings', 1),
    "a face's point count wrong": (
        [
         E + 'piece 0, Cells, array "faces", index 0: polyhedron 0: face 5 has 6 points, more than'
             ' its part of faces holds; 1 polyhedron in all; VTK 9.1 and ParaView 5.11 fail on the'
             ' file (the "faces" and "faceoffsets" arrays don\'t match), or build other faces where'
             ' the counts happen to add up',
        ],
        '1 error, 0 warnings', 1),
    'a face count too big': (
        [
         E + 'piece 0, Cells, array "faces", index 0: polyhedron 0: its face count is 7, but its '
             'part of faces ends after 6 faces; 1 polyhedron in all; VTK 9.1 and ParaView 5.11 '
             'fail on the file (the "faces" and "faceoffsets" arrays don\'t match), or build other '
             'faces where the counts happen to add up',
        ],
        '1 error, 0 warnings', 1),
    "two faces' point counts off by one": (
        [
         E + 'piece 0, Cells, array "faces", index 0: polyhedron 0: the side 0-1 lies in 1 face, '
             'not 2; 1 polyhedron in all; each side of a closed polyhedron lies in two of its '
             'faces, and point counts off by one in two faces leave sides open: VTK 9.1 and '
             'ParaView 5.11 read other faces than meant',
        ],
        '1 error, 0 warnings', 1),
    'faceoffsets past the end of faces': (
        [
         E + 'piece 0, Cells, array "faceoffsets", index 0: polyhedron 0\'s faces end at 40, past '
             'the end of faces (31 values); 1 polyhedron in all; VTK 9.1 and ParaView 5.11 fail on'
             ' the file (the "faces" array is not long enough, or a cell has no faces)',
        ],
        '1 error, 0 warnings', 1),
    'faceoffsets shorter than the cells': (
        [
         E + 'piece 0, Cells, array "faceoffsets": holds 1 value; NumberOfCells 2 need 2; VTK 9.1 '
             'and ParaView 5.11 then fail (the "faceoffsets" array is not long enough): an empty '
             'grid',
        ],
        '1 error, 0 warnings', 1),
    'faces values after the last polyhedron': (
        [
         W + 'piece 0, Cells, array "faceoffsets": the last polyhedron\'s faces end at 31; faces '
             'holds 33 values; readers leave the values after it unused',
        ],
        '0 errors, 1 warning', 0),
    'a piece without Cells': (
        [
         E + 'piece 0: <Piece> has no <Cells> element; VTK 9.1 and ParaView 5.11 fail on such a '
             'piece and read no piece of the file: an empty grid',
        ],
        '1 error, 0 warnings', 1),
    'a piece of points without Cells, no cells': (
        [
         E + 'piece 0: <Piece> has no <Cells> element; VTK 9.1 and ParaView 5.11 fail on such a '
             'piece and read no piece of the file: an empty grid',
        ],
        '1 error, 0 warnings', 1),
    'a bare empty piece alone': (
        [
         W + 'piece 0: <Piece> has no NumberOfPoints, no NumberOfCells and no <Cells> element; VTK'
             ' 9.1 and ParaView 5.11 print an error and give an empty grid, which is what this '
             'piece holds',
        ],
        '0 errors, 1 warning', 0),
    'a full piece beside a bare empty piece': (
        [
         E + 'piece 1: <Piece> has no NumberOfPoints, no NumberOfCells and no <Cells> element; VTK'
             ' 9.1 and ParaView 5.11 fail on such a piece and read no piece of the file: an empty '
             'grid',
        ],
        '1 error, 0 warnings', 1),
    'a piece without Cells beside a full piece': (
        [
         E + 'piece 1: <Piece> has no <Cells> element; VTK 9.1 and ParaView 5.11 fail on such a '
             'piece and read no piece of the file: an empty grid',
        ],
        '1 error, 0 warnings', 1),
    'FieldData of 5 tuples holding 2 values': (
        [
         E + 'FieldData, array "f": holds 2 values; NumberOfTuples 5 need 5; VTK 9.1 and ParaView '
             '5.11 then read nothing of the file, silently: an empty grid',
        ],
        '1 error, 0 warnings', 1),
    'FieldData of 2 tuples holding 3 values': (
        [
         W + 'FieldData, array "f": holds 3 values; NumberOfTuples 2 need 2; readers read those '
             'and leave the rest unused',
        ],
        '0 errors, 1 warning', 0),
    'FieldData of 2 tuples of 2 components holding 3 values': (
        [
         E + 'FieldData, array "f": holds 3 values; NumberOfTuples 2 x 2 components need 4; VTK '
             '9.1 and ParaView 5.11 then read nothing of the file, silently: an empty grid',
        ],
        '1 error, 0 warnings', 1),
    'FieldData of an unknown type': (
        [
         E + 'FieldData, array "f": type "Float65" is no numeric type VTK reads here',
        ],
        '1 error, 0 warnings', 1),
    'FieldData of a string': (
        [],
        '0 errors, 0 warnings', 0),
    'components differing between pieces': (
        [
         W + 'piece 1, PointData, array "U": Vectors of 2 components; VTK makes no array the '
             'active Vectors then',
         E + 'piece 1, PointData, array "U": 2 components here, 3 in piece 0; VTK 9.1 and ParaView'
             " 5.11 read this piece's values as tuples of piece 0's size, and fail where they are "
             'too few: an empty grid',
        ],
        '1 error, 1 warning', 1),
    '13 values of T for 12 points': (
        [
         W + 'piece 0, PointData, array "T": holds 13 values; NumberOfPoints 12 need 12; readers '
             'read the first 12 and leave the rest unused',
        ],
        '0 errors, 1 warning', 0),
    '13 values of T for 12 points, appended': (
        [
         W + 'piece 0, PointData, array "T": holds 13 values; NumberOfPoints 12 need 12; readers '
             'read the first 12 and leave the rest unused',
        ],
        '0 errors, 1 warning', 0),
    '37 values of U for 12 points': (
        [
         W + 'piece 0, PointData, array "U": holds 37 values; NumberOfPoints 12 x 3 components '
             'need 36; readers read the first 36 and leave the rest unused',
        ],
        '0 errors, 1 warning', 0),
    '3 types for 2 cells': (
        [
         W + 'piece 0, Cells, array "types": holds 3 values; NumberOfCells 2 need 2; readers read '
             'the first 2 and leave the rest unused',
        ],
        '0 errors, 1 warning', 0),
    '3 offsets for 2 cells': (
        [
         W + 'piece 0, Cells, array "offsets": holds 3 values; NumberOfCells 2 need 2; readers '
             'read the first 2 and leave the rest unused',
        ],
        '0 errors, 1 warning', 0),
    'a compressed size 7 bytes into the next array': (
        [
         W + 'piece 0, Points, array "points": at offset 0 the compressed sizes give 51 bytes; the'
             ' blocks inflate from the 44 before the next array, which readers read',
        ],
        '0 errors, 1 warning', 0),
    'a compressed size past the block': (
        [
         W + 'piece 0, CellData, array "id": at offset 351 the compressed sizes give 21 bytes; the'
             " blocks inflate from the 14 before the block's end, which readers read",
        ],
        '0 errors, 1 warning', 0),
}

TRUTH_CASES += [(what, base, mutate) + NEW_VERDICTS[what] for what, base, mutate in NEW_CASES]

# Faults of the root element that garble every array: the cause comes
# first, then the symptoms. (what, mutation, first line)
DIAGNOSED = [
    ("byte_order flipped",
     lambda d: replace(d, b'byte_order="LittleEndian"', b'byte_order="BigEndian"'),
     E + "the data reads without error as LittleEndian, not as BigEndian: byte_order is likely "
         "wrong"),
    ("header_type UInt32 over 64-bit headers",
     lambda d: replace(d, b'header_type="UInt64"', b'header_type="UInt32"'),
     E + "the data reads without error with UInt64 headers, not UInt32: header_type is likely "
         "wrong"),
]

UNREADABLE = [
    ("LZ4 compressor", lambda d: replace(d, b'header_type="UInt64"',
                                         b'header_type="UInt64" compressor="vtkLZ4DataCompressor"'),
     'm.vtu: cannot read: compressor "vtkLZ4DataCompressor" (gridquill-check reads '
     'vtkZLibDataCompressor and none)'),
    ("another data set type", lambda d: replace(d, b'type="UnstructuredGrid"', b'type="PolyData"'),
     'm.vtu: cannot read: VTKFile type "PolyData" is not checked (UnstructuredGrid and '
     'Collection are)'),
]


P = "m.pvd: error: "


def write_collection(directory):
    """good.pvd in `directory`, listing a.vtu at 0.5 and b.vtu at 1.0 (both
    appended good files), with sub/b.vtu beside them: its bytes."""
    os.makedirs(os.path.join(directory, "sub"), exist_ok=True)
    for name in ("a.vtu", "b.vtu", "sub/b.vtu"):
        write_good(os.path.join(directory, name), True)
    items = [gq.PvdItem(0.5, 0, "a.vtu"), gq.PvdItem(1.0, 0, "b.vtu")]
    gq.write_pvd_file(os.path.join(directory, "good.pvd"), items)
    for item in items:
        item.close()
    with open(os.path.join(directory, "good.pvd"), "rb") as f:
        return f.read()


def _time(value):
    return lambda d: replace(d, b'timestep="1.000000"', b'timestep="%s"' % value)


def _file(name):
    return lambda d: replace(d, b'file="b.vtu"', b'file="%s"' % name)


NESTED = ('good.pvd: error: a collection listed as a DataSet of another collection; ParaView '
          '5.11 fails on the listing one where it is the first data set ("Could not determine '
          'the data type"), reading none, and crashes when it reads its step where it is a '
          'later one')

# Faults of a .pvd written by write_collection: (what, mutation, expected
# problem lines, summary, exit status). With the .vtu cases, the cases of
# the reader table (tools/gridquill-check/reader_table.json).
COLLECTION_CASES = [
    ("a missing file", _file(b"c.vtu"),
     [P + 'Collection, index 1: file "c.vtu" is missing (looked for c.vtu)'],
     "2 files checked, 1 error, 0 warnings", 1),
    ("a time that is no number", _time(b"1,5"),
     [P + 'Collection, index 1: timestep "1,5" is no number; ParaView 5.11 reads it as 1, '
          'what comes before the ","'],
     "3 files checked, 1 error, 0 warnings", 1),
    ("a time that is nan", _time(b"nan"),
     [P + 'Collection, index 1: timestep "nan" is NaN; ParaView 5.11\'s time list then '
          'loses steps (all but this one where it comes first)'],
     "3 files checked, 1 error, 0 warnings", 1),
    # nan equals no time: two of them are no pair of one time. An
    # infinite time ParaView keeps as a step of its own.
    ("an infinite time", _time(b"inf"),
     [], "3 files checked, 0 errors, 0 warnings", 0),
    ("two times that are nan",
     lambda d: replace(_time(b"nan")(d), b'timestep="0.500000"', b'timestep="nan"'),
     [P + 'Collection, index %d: timestep "nan" is NaN; ParaView 5.11\'s time list then '
          'loses steps (all but this one where it comes first)' % i for i in (0, 1)],
     "3 files checked, 2 errors, 0 warnings", 1),
    ("two entries of one time and part", _time(b"0.50"),
     ['m.pvd: warning: Collection, index 1: timestep "0.50" and part "0" are those of '
      'DataSet 0; ParaView 5.11 shows both files at that time, one over the other'],
     "3 files checked, 0 errors, 1 warning", 0),
    # ParaView 5.11 reads the number a timestep starts with, and on
    # Linux opens a "\\" in a listed name as "/".
    ("a timestep ParaView reads the start of", _time(b"1e"),
     ['m.pvd: warning: Collection, index 1: timestep "1e" is no number as it stands; '
      'ParaView 5.11 reads it as 1'],
     "3 files checked, 0 errors, 1 warning", 0),
    ("a timestep of no number at all", _time(b"x"),
     [P + 'Collection, index 1: timestep "x" is no number; ParaView 5.11 takes it as 0'],
     "3 files checked, 1 error, 0 warnings", 1),
    ("a backslash in a listed name", _file(b"sub\\b.vtu"),
     [], "3 files checked, 0 errors, 0 warnings", 0),
    ("a backslash in the name of a missing file", _file(b"sub\\c.vtu"),
     [P + 'Collection, index 1: file "sub\\c.vtu" is missing (looked for sub/c.vtu)'],
     "2 files checked, 1 error, 0 warnings", 1),
    ("a collection listed in a collection", _file(b"good.pvd"), [NESTED],
     "3 files checked, 1 error, 0 warnings", 1),
    ("a collection listed first in a collection",
     lambda d: replace(d, b'file="a.vtu"', b'file="good.pvd"'), [NESTED],
     "3 files checked, 1 error, 0 warnings", 1),
]


class Mutations(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-check-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.good = {}
        for kind in ("text", "appended", "pieces"):
            path = os.path.join(self.dir, kind + ".vtu")
            write_good(path, kind == "appended", pieces=2 if kind == "pieces" else 1)
            with open(path, "rb") as f:
                self.good[kind] = f.read()
        self.good.update(derived_bases(self.good))

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def check(self, *args, env=None):
        return run_check(args, cwd=self.dir, env=env)

    def test_good_files_are_clean(self):
        for kind in self.good:
            self.put(kind + ".vtu", self.good[kind])
            self.assertEqual(self.check("--strict", kind + ".vtu"),
                             (0, [SUMMARY % "0 errors, 0 warnings"]))

    def test_each_mutation_gives_its_lines(self):
        for what, base, mutate, lines, summary, status in CASES + TRUTH_CASES:
            with self.subTest(what):
                self.put("m.vtu", mutate(self.good[base]))
                self.assertEqual(self.check("m.vtu"), (status, lines + [SUMMARY % summary]))

    def test_cell_arrays_of_several_components(self):
        import vtk
        for what, base, mutate, lines, summary, status in CELL_COMPONENTS:
            with self.subTest(what):
                self.put("m.vtu", mutate(self.good[base]))
                self.assertEqual(self.check("m.vtu"), (status, lines + [SUMMARY % summary]))
                reader = vtk.vtkXMLUnstructuredGridReader()
                reader.SetFileName(self.path("m.vtu"))
                quiet = vtk.vtkObject.GetGlobalWarningDisplay()
                vtk.vtkObject.GlobalWarningDisplayOff()
                try:
                    reader.Update()
                finally:
                    vtk.vtkObject.SetGlobalWarningDisplay(quiet)
                self.assertEqual(reader.GetOutput().GetNumberOfCells(), 0)

    def test_a_root_fault_is_named_first(self):
        for what, mutate, first in DIAGNOSED:
            with self.subTest(what):
                self.put("m.vtu", mutate(self.good["appended"]))
                status, lines = self.check("m.vtu")
                self.assertEqual((status, lines[0]), (1, first))
                self.assertEqual([l for l in lines if "likely wrong" in l], [first])
        # A file whose other faults no root explains gets no such line.
        self.put("m.vtu", patch(self.good["appended"], "connectivity", 3, "q", 12))
        self.assertNotIn("likely", "\n".join(self.check("m.vtu")[1]))

    def test_an_array_missing_from_a_piece(self):
        write_good(self.path("two.vtu"), False, pieces=2)
        with open(self.path("two.vtu"), "rb") as f:
            data = f.read()
        second = data.index(b"<Piece", data.index(b"<Piece") + 1)
        t = data.index(b'<DataArray Name="T"', second)
        data = data[:t] + data[data.index(b"</DataArray>", t) + len(b"</DataArray>"):]
        self.put("m.vtu", data)
        self.assertEqual(self.check("m.vtu"), (1, [
            W + 'piece 1, PointData: Scalars="T" names no array of PointData; no array is the '
                'active Scalars',
            E + 'piece 1, PointData, array "T": piece 0 has this array, this piece has none; '
                'VTK 9.1 and ParaView 5.11 then read another array\'s values here',
            SUMMARY % "1 error, 1 warning"]))

    def test_strict_fails_on_warnings(self):
        self.put("m.vtu", replace(self.good["appended"], b'<CellData Scalars="id">',
                                  b'<CellData Scalars="ID">'))
        self.assertEqual(self.check("m.vtu")[0], 0)
        self.assertEqual(self.check("--strict", "m.vtu")[0], 1)

    def test_unreadable_files(self):
        for what, mutate, line in UNREADABLE:
            with self.subTest(what):
                self.put("m.vtu", mutate(self.good["appended"]))
                self.assertEqual(self.check("m.vtu"), (2, [
                    line, "gridquill-check: 0 files checked, 0 errors, 0 warnings, 1 file not read"]))
        self.assertEqual(self.check("missing.vtu"), (2, [
            "missing.vtu: cannot read: No such file or directory",
            "gridquill-check: 0 files checked, 0 errors, 0 warnings, 1 file not read"]))
        # The command line wrong.
        self.assertEqual(self.check()[0], 2)
        self.assertEqual(self.check("--bogus", "appended.vtu")[0], 2)

    def test_type_differs_between_pieces(self):
        write_good(self.path("two.vtu"), True, pieces=2)
        with open(self.path("two.vtu"), "rb") as f:
            data = f.read()
        second = data.index(b"<Piece", data.index(b"<Piece") + 1)
        data = data[:second] + replace(data[second:], b'Name="T" type="Float64"',
                                       b'Name="T" type="Float32"')
        self.put("m.vtu", data)
        status, lines = self.check("m.vtu")
        self.assertEqual(status, 1)
        self.assertIn(E + 'piece 1, PointData, array "T": Float32 here, Float64 in piece 0; VTK '
                      '9.1 fails on a piece whose array type differs from the first piece\'s',
                      lines)

    def test_collection(self):
        good = write_collection(self.dir)
        self.assertEqual(self.check("--strict", "good.pvd"),
                         (0, ["gridquill-check: 3 files checked, 0 errors, 0 warnings"]))
        for what, mutate, lines, summary, status in COLLECTION_CASES:
            with self.subTest(what):
                self.put("m.pvd", mutate(good))
                self.assertEqual(self.check("m.pvd"),
                                 (status, lines + ["gridquill-check: " + summary]))
        # A listed file with a fault is reported under its own name, found
        # relative to the collection's directory.
        shutil.copy(self.path("good.pvd"), self.path("sub/s.pvd"))
        write_good(self.path("sub/a.vtu"), True)
        self.put("sub/b.vtu", replace(self.good["text"], b'Name="id"', b'Name=""'))
        status, lines = self.check("sub/s.pvd")
        self.assertEqual(status, 1)
        self.assertEqual(lines[0], os.path.join("sub", "b.vtu") + ": error: " +
                         'piece 0, CellData, array "": array 1 of CellData has an empty name; '
                         'VTK\'s reader then fails and gives an empty grid')

    def test_json(self):
        self.put("m.vtu", patch(self.good["appended"], "connectivity", 3, "q", 12))
        status, lines = self.check("--json", "m.vtu", "missing.vtu")
        self.assertEqual(status, 2)
        report = json.loads("\n".join(lines))
        self.assertEqual(report["files"], [
            {"file": "m.vtu", "read": True},
            {"file": "missing.vtu", "read": False, "reason": "No such file or directory"}])
        self.assertEqual(report["problems"], [{
            "file": "m.vtu", "severity": "error", "check": "point-id", "piece": 0,
            "section": "Cells", "array": "connectivity", "index": 3,
            "message": "point id 12 is outside 0..11 (NumberOfPoints 12); 1 id in all",
            "text": 'piece 0, Cells, array "connectivity", index 3: point id 12 is outside 0..11 '
                    '(NumberOfPoints 12); 1 id in all"'[:-1]}])
        self.assertEqual((report["errors"], report["warnings"], report["unreadable"],
                          report["exit"]), (1, 0, 1, 2))

    def test_file_read_without_mmap(self):
        self.put("m.vtu", patch(self.good["appended"], "connectivity", 3, "q", 12))
        env = dict(os.environ, GRIDQUILL_CHECK_NO_MMAP="1")
        for name in ("appended.vtu", "m.vtu"):
            self.assertEqual(self.check(name, env=env), self.check(name))
        self.assertEqual(self.check("m.vtu", env=env)[0], 1)


if __name__ == "__main__":
    unittest.main()
