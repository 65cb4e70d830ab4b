#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seed corpus of api_fuzzer into fuzz/corpus/.

Each seed is a stream of operations in the fuzzer's input layout: an opcode
byte, then the operation's fields, little-endian. Run again after a change
of the layout; the seeds are small enough to keep in the repository.
"""
import os
import struct

TEXT, APPENDED, PIECE, CHANGE, ITEM, WRITE_VTU, WRITE_PVD, BUFFER, DELETE = 0, 1, 2, 3, 5, 6, 7, 8, 9
FORMATS = ["b", "B", "h", "H", "i", "I", "q", "Q", "f", "d"]
INT8, UINT8, INT16, UINT16, INT32, UINT32, INT64, UINT64, FLOAT32, FLOAT64 = range(10)
NR_POINTS, NR_CELLS, POINTS, CONNECTIVITY, OFFSETS, TYPES, ADD_POINT, ADD_CELL = range(8)


def text(b):
    return bytes([len(b)]) + b


def array(kind, type_, values, name=b"", attribute=0, components=1, flags=0):
    data = struct.pack("<%d%s" % (len(values), FORMATS[type_]), *values)
    return (bytes([kind, flags, type_, attribute, components & 0xFF])
            + struct.pack("<H", len(values)) + text(name) + data)


def piece(flags=0):
    return bytes([PIECE, flags])


def change(piece_index, what, value):
    if what < 2:
        if value == 0 or value >= 0x80:
            return bytes([CHANGE, piece_index, what, 0 if value == 0 else 0xFF]) + (
                struct.pack("<Q", value) if value else b"")
        return bytes([CHANGE, piece_index, what, value])
    return bytes([CHANGE, piece_index, what, value])


def item(timestep, part, name, flags=0):
    return bytes([ITEM, flags]) + struct.pack("<fi", timestep, part) + text(name)


def write(op, entries, byte_order=0, flags=0, target=0, limited=False, limit=0,
          preexisting=False):
    """flags: 1 passes a null array, 2 an empty file name. target 5 is in a
    missing directory, 6 a directory, 7 /dev/full; others a scratch file."""
    return (bytes([op, flags, len(entries)]) + bytes(entries) + bytes([byte_order])
            + bytes([(1 if limited else 0) | (2 if preexisting else 0), target])
            + struct.pack("<I", limit))


def tetra(first_array, piece_index, kind):
    """Four arrays of a tetrahedron from first_array on, and a piece using them."""
    ops = [
        array(kind, FLOAT64, [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1], b"p", 0, 3),
        array(kind, INT64, [0, 1, 2, 3]),
        array(kind, INT64, [4]),
        array(kind, UINT8, [10]),
        piece(),
        change(piece_index, NR_POINTS, 4),
        change(piece_index, NR_CELLS, 1),
    ]
    for what, offset in ((POINTS, 0), (CONNECTIVITY, 1), (OFFSETS, 2), (TYPES, 3)):
        ops.append(change(piece_index, what, first_array + offset))
    return ops


seeds = {}

seeds["text-tetra"] = tetra(0, 0, TEXT) + [
    array(TEXT, FLOAT32, [1.5, -2.25e30, float("inf")], b"T", 1),
    array(TEXT, INT16, [-32768, 7], b"a\"b'<&>", 2, 2),
    change(0, ADD_POINT, 4),
    change(0, ADD_CELL, 5),
    write(WRITE_VTU, [0]),
    write(WRITE_VTU, [0, 0], byte_order=1),
]

seeds["appended-tetra"] = tetra(0, 0, APPENDED) + [
    array(APPENDED, INT32, [7, -8, 9], b"id", 1),
    array(APPENDED, FLOAT32, [0.5, 1e-40], b"", 2, 3),
    change(0, ADD_CELL, 4),
    change(0, ADD_POINT, 5),
    change(0, ADD_POINT, 4),
    write(WRITE_VTU, [0]),
    write(WRITE_VTU, [0], byte_order=1),
    bytes([BUFFER, 4, 0, 0]) + text(b"\xff\xfe\x00\x01"),
    write(WRITE_VTU, [0, 0]),
]

seeds["mixed-pieces"] = tetra(0, 0, TEXT) + tetra(4, 1, APPENDED) + [
    array(TEXT, UINT64, [2**64 - 1, 0], b"big", 5),
    array(APPENDED, UINT16, [1, 2, 3], b"n", 3),
    change(1, ADD_POINT, 8),
    change(0, ADD_CELL, 9),
    change(1, NR_POINTS, 2**64 - 1),
    write(WRITE_VTU, [0, 1, 0, 1], byte_order=1),
]

seeds["collection"] = [
    item(0.5, 0, b"a.vtu"),
    item(1e-7, -3, b"run/step 2.vtu"),
    item(-1.25, -2**31, b"say \"hi\".vtu"),
    item(3.4028234663852886e38, 7, b""),
    write(WRITE_PVD, [0, 1, 2, 3, 0]),
    write(WRITE_PVD, [3, 2], byte_order=1),
    bytes([DELETE, 2, 1]),
    write(WRITE_PVD, [0, 1, 2]),
]

seeds["refusals"] = [
    piece(),
    change(0, NR_POINTS, 0),
    change(9, NR_CELLS, 3),
    change(0, POINTS, 9),
    array(TEXT, INT8, [1], flags=1),
    array(TEXT, INT8, [], b"empty"),
    bytes([TEXT, 0, 0xF3, 0, 1, 1, 0]) + text(b"bad type") + b"\x00",
    array(TEXT, INT8, [1], flags=2),
    array(TEXT, INT8, [1], flags=4),
    bytes([TEXT, 8, FLOAT64, 0, 1, 1, 0]) + text(b"too large") + b"\x00",
    bytes([APPENDED, 8, INT8, 0, 1, 1, 0]) + text(b"huge") + b"\x00",
    bytes([APPENDED, 0, 0xF0, 0, 1, 1, 0]) + text(b"type 10") + b"\x07",
    item(1, 1, b"x", flags=1),
    item(1, 1, b"x", flags=2),
    piece(flags=1),
    write(WRITE_VTU, [0]),
    write(WRITE_VTU, [], byte_order=0),
    write(WRITE_VTU, [0], flags=1),
    write(WRITE_VTU, [0], flags=2),
    write(WRITE_VTU, [0], byte_order=0xC3),
    write(WRITE_PVD, [5]),
    write(WRITE_PVD, [], flags=2),
] + tetra(2, 1, TEXT) + [
    change(1, ADD_POINT, 1),
    change(1, ADD_POINT, 0),
    write(WRITE_VTU, [1]),
    write(WRITE_VTU, [1, 0]),
    write(WRITE_VTU, [1, 9]),
]

seeds["file-faults"] = tetra(0, 0, APPENDED) + [
    array(APPENDED, FLOAT64, list(range(300)), b"values", 1),
    change(0, ADD_POINT, 4),
    item(2, 0, b"x.vtu"),
    write(WRITE_VTU, [0], target=5),
    write(WRITE_VTU, [0], target=6),
    write(WRITE_VTU, [0], target=7),
    write(WRITE_VTU, [0], limited=True, limit=1000),
    write(WRITE_VTU, [0], limited=True, limit=3),
    write(WRITE_VTU, [0], preexisting=True, limited=True, limit=2000000),
    write(WRITE_VTU, [0], preexisting=True),
    write(WRITE_PVD, [0], target=7),
    write(WRITE_PVD, [0], limited=True, limit=50),
    write(WRITE_VTU, [0], byte_order=7, preexisting=True),
]

# Enough arrays in one document that the tree outgrows the arena's first block.
many = tetra(0, 0, TEXT)
for i in range(40):
    many.append(array(TEXT if i % 2 else APPENDED, i % 10, [i % 100, 3], b"r%d" % i, i % 6))
    many.append(change(0, ADD_POINT if i % 3 else ADD_CELL, 4 + i))
many.append(write(WRITE_VTU, [0] * 64))
seeds["large-document"] = many

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
for name, ops in seeds.items():
    with open(os.path.join(here, name), "wb") as out:
        out.write(b"".join(ops))
