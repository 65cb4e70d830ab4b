# SPDX-License-Identifier: BSD-3-Clause
"""gridquill-check against single faults in a good file: each mutation of a
file written through the library gives exactly its lines and exit status.
Also the .pvd checks, --strict, --json and the path without mmap."""
import json
import os
import shutil
import struct
import tempfile
import unittest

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
      E + 'piece 0, Cells, array "offsets": holds 16 values; NumberOfCells 2 need 2'],
     "2 errors, 0 warnings", 1),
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
# be created with one component"), which the test below checks as well.
# Not in the readers' table (tools/gridquill-check/reader_table.json) yet.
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
      D % "types" + "holds 8 values; NumberOfCells 2 need 2"],
     "3 errors, 0 warnings", 1),
]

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


class Mutations(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-check-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.good = {}
        for kind in ("text", "appended"):
            path = os.path.join(self.dir, kind + ".vtu")
            write_good(path, kind == "appended")
            with open(path, "rb") as f:
                self.good[kind] = f.read()

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def check(self, *args, env=None):
        return run_check(args, cwd=self.dir, env=env)

    def test_good_files_are_clean(self):
        for kind in ("text", "appended"):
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
        for name in ("a.vtu", "b.vtu"):
            write_good(self.path(name), True)
        items = [gq.PvdItem(0.5, 0, "a.vtu"), gq.PvdItem(1.0, 0, "b.vtu")]
        gq.write_pvd_file(self.path("good.pvd"), items)
        for item in items:
            item.close()
        with open(self.path("good.pvd"), "rb") as f:
            good = f.read()
        self.assertEqual(self.check("--strict", "good.pvd"),
                         (0, ["gridquill-check: 3 files checked, 0 errors, 0 warnings"]))
        P = "m.pvd: error: "
        cases = [
            ("a missing file", replace(good, b'file="b.vtu"', b'file="c.vtu"'),
             [P + 'Collection, index 1: file "c.vtu" is missing (looked for c.vtu)'],
             "2 files checked, 1 error, 0 warnings", 1),
            ("a time that is no number", replace(good, b'timestep="1.000000"', b'timestep="1,5"'),
             [P + 'Collection, index 1: timestep "1,5" is no number'],
             "3 files checked, 1 error, 0 warnings", 1),
            ("a time that is nan", replace(good, b'timestep="1.000000"', b'timestep="nan"'),
             [P + 'Collection, index 1: timestep "nan" is NaN; ParaView 5.11\'s time list then '
                  'loses steps (all but this one where it comes first)'],
             "3 files checked, 1 error, 0 warnings", 1),
            # nan equals no time: two of them are no pair of one time. An
            # infinite time ParaView keeps as a step of its own.
            ("an infinite time", replace(good, b'timestep="1.000000"', b'timestep="inf"'),
             [], "3 files checked, 0 errors, 0 warnings", 0),
            ("two times that are nan",
             replace(replace(good, b'timestep="1.000000"', b'timestep="nan"'),
                     b'timestep="0.500000"', b'timestep="nan"'),
             [P + 'Collection, index %d: timestep "nan" is NaN; ParaView 5.11\'s time list then '
                  'loses steps (all but this one where it comes first)' % i for i in (0, 1)],
             "3 files checked, 2 errors, 0 warnings", 1),
            ("two entries of one time and part",
             replace(good, b'timestep="1.000000"', b'timestep="0.50"'),
             ['m.pvd: warning: Collection, index 1: timestep "0.50" and part "0" are those of '
              'DataSet 0; ParaView 5.11 shows both files at that time, one over the other'],
             "3 files checked, 0 errors, 1 warning", 0),
        ]
        for what, data, lines, summary, status in cases:
            with self.subTest(what):
                self.put("m.pvd", data)
                self.assertEqual(self.check("m.pvd"),
                                 (status, lines + ["gridquill-check: " + summary]))
        # A listed file with a fault is reported under its own name, found
        # relative to the collection's directory.
        os.mkdir(self.path("sub"))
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
