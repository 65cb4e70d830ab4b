#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seeds of gridquill_hl_fuzzer (layout: see hl_fuzzer.cpp) into
fuzz/hl-corpus: a sound tetrahedron in each format, and a few single faults."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
F64, I64, U8, I32 = 9, 6, 1, 4


def array(type_, values, components=0, null=False):
    fmt = {F64: "<d", I64: "<q", U8: "<B", I32: "<i"}[type_]
    return bytes([type_, len(values), components & 0xFF, 1 if null else 0]) + b"".join(
        struct.pack(fmt, v) for v in values)


def field(name, role, type_, values, components=0):
    return bytes([len(name)]) + name + bytes([role, 0]) + array(type_, values, components)


def tetra(ids=(0, 1, 2, 3), kind=10, name=b"T", role=1, t=(1.0, 2.0, 3.0, 4.0), components=0):
    return (bytes([4, 1]) + array(F64, [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]) +
            array(I64, list(ids)) + array(I64, [len(ids)]) + array(U8, [kind]) +
            bytes([1 | (1 << 2)]) + field(name, role, F64, list(t), components) +
            field(b"id", 0, I32, [7]))


SEEDS = {
    "tetra-appended": bytes([0]) + tetra(),
    "tetra-text-big-endian": bytes([3]) + tetra(),
    "two-tetras": bytes([1 << 2]) + tetra() + tetra(ids=(3, 2, 1, 0)),
    "point-id": bytes([0]) + tetra(ids=(0, 1, 2, 4)),
    "node-count": bytes([0]) + tetra(kind=12),
    "name-gt-text": bytes([1]) + tetra(name=b"a>b"),
    "nan-text": bytes([1]) + tetra(t=(1.0, float("nan"), 3.0, 4.0)),
    "vectors-of-one": bytes([0]) + tetra(role=2),
    "polyhedron-without-faces": bytes([0]) + tetra(kind=42),
}

if __name__ == "__main__":
    out = os.path.join(HERE, "hl-corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
