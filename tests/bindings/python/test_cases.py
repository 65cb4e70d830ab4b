# SPDX-License-Identifier: BSD-3-Clause
"""The high-level library's tables run through the Python face:
tests/hl/cases.json through write_pieces and check_pieces (numpy arrays of
the case's types and shapes), and tests/hl/restarts.json through
TimeSeries.resume, so that the face cannot drift from the library (or from
the other faces, which run the same tables). GRIDQUILL_CASES and
GRIDQUILL_RESTARTS name the tables."""

import json
import os
import shutil
import tempfile
import unittest

import numpy as np

import gridquill as gq

DTYPES = {"Int8": np.int8, "UInt8": np.uint8, "Int16": np.int16, "UInt16": np.uint16,
          "Int32": np.int32, "UInt32": np.uint32, "Int64": np.int64, "UInt64": np.uint64,
          "Float32": np.float32, "Float64": np.float64}
ORDERS = {"LittleEndian": gq.ByteOrder.LITTLE_ENDIAN, "BigEndian": gq.ByteOrder.BIG_ENDIAN}

# What the face cannot be given as the C views are: its arrays carry their
# counts and components in their shapes, so these are refused (or made
# right) before the library sees them. Every other case must give the
# table's verdict.
FACE_SHAPES = {
    # 8 coordinates are no (n, 3) table of points.
    "points-eight-values": "refused by the face",
    # An (n, 2) array of points is given z = 0: documented, and read back
    # as meant.
    "points-two-components": "accepted by the face",
    # point_data and cell_data are dicts: one array per name.
    "two-arrays-one-name": "not expressible",
}


class NotExpressible(Exception):
    pass


def load(variable):
    with open(os.environ[variable], encoding="utf-8") as f:
        return json.load(f)


def values(array):
    data = [float(v) if isinstance(v, str) else v for v in array["values"]]
    return np.array(data, dtype=DTYPES[array["type"]])


def tuples(array, default):
    """The values as the face's arrays: one row per tuple."""
    flat = values(array)
    components = array.get("components") or default
    if components == 1:
        return flat
    if flat.size % components:
        raise ValueError("%d values are no tuples of %d" % (flat.size, components))
    return flat.reshape(-1, components)


def piece(mesh):
    """write_pieces' arguments of one MESH of the table."""
    def fields(key):
        given = mesh.get(key) or []
        if len({f["name"] for f in given}) != len(given):
            raise NotExpressible()
        return {f["name"]: (tuples(f, 1), f.get("role", "none")) for f in given}
    return {"points": tuples(mesh["points"], 3),
            "cells": {"connectivity": values(mesh["connectivity"]),
                      "offsets": values(mesh["offsets"])},
            "cell_types": values(mesh["types"]),
            "point_data": fields("pointFields"), "cell_data": fields("cellFields")}


def cell_rows(case):
    """Whether a case gives a cell array several components: the face's
    cell arrays are flat ids, which it writes as meant."""
    return any((mesh[key].get("components") or 1) > 1 for mesh in case["meshes"]
               for key in ("connectivity", "offsets", "types"))


def exact(case):
    """Whether the face's counts are the table's: every face counts the
    points by their coordinates and the cells by their offsets, as
    gridquill_hl.h states; a table count that contradicts those arrays is
    for the C library to give."""
    return all(mesh["nrCells"] == len(mesh["offsets"]["values"])
               and 3 * mesh["nrPoints"] == len(mesh["points"]["values"])
               for mesh in case["meshes"])


def options(case):
    return dict(appended=case["format"] == "appended", byte_order=ORDERS[case["byteOrder"]])


def keeps_types(mesh):
    """Whether the face writes the structural arrays in the case's types
    (it writes connectivity and offsets as Int32 or Int64, types as UInt8)."""
    return (mesh["connectivity"]["type"] in ("Int32", "Int64")
            and mesh["offsets"]["type"] in ("Int32", "Int64")
            and mesh["types"]["type"] == "UInt8")


class TableCase(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gridquill-cases-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)


class Cases(TableCase):

    def test_every_case_gives_the_tables_verdict(self):
        table = load("GRIDQUILL_CASES")
        self.assertEqual(table["version"], 1)
        for case in table["cases"]:
            with self.subTest(case["name"]):
                self.run_case(case)

    def run_case(self, case):
        path = self.path(case["name"] + ".vtu")
        expect = case["expect"]
        shaped = FACE_SHAPES.get(case["name"])
        try:
            pieces = [piece(mesh) for mesh in case["meshes"]]
        except ValueError:
            self.assertEqual(shaped, "refused by the face")
            return
        except NotExpressible:
            self.assertEqual(shaped, "not expressible")
            return
        if shaped == "accepted by the face" or cell_rows(case):
            gq.write_pieces(path, pieces, **options(case))
            return
        self.assertIsNone(shaped)
        if expect["verdict"] == "accepted":
            errors = [p for p in gq.check_pieces(pieces, **options(case))
                      if p.severity == "error"]
            self.assertEqual(errors, [])
            gq.write_pieces(path, pieces, **options(case))
            with open(path, "rb") as f:
                written = f.read()
            if not all(keeps_types(mesh) for mesh in case["meshes"]):
                return
            if "bytes" in expect:
                self.assertEqual(written, expect["bytes"].encode("utf-8"))
            elif "hex" in expect:
                self.assertEqual(written.hex(), expect["hex"])
            return
        with self.assertRaises(gq.MeshError) as caught:
            gq.write_pieces(path, pieces, **options(case))
        self.assertFalse(os.path.exists(path))
        error = caught.exception
        self.assertIsNotNone(error.problem)
        self.assertTrue(error.problem.refuses)
        if not exact(case):
            return  # refused, for what the face's counts make of it
        message = error.message
        self.assertTrue(message.startswith("gqhlWriteVtu: piece %d" % expect["piece"]), message)
        if "array" in expect:
            self.assertIn('array "%s"' % expect["array"], message)
        if "index" in expect:
            self.assertIn("index %d:" % expect["index"], message)
        self.assertEqual(error.rule, expect["rule"], message)
        place = (error.problem.piece, error.problem.section or None,
                 error.problem.array if "array" in expect else None, error.problem.index)
        self.assertEqual(place, (expect["piece"], expect.get("section"), expect.get("array"),
                                 expect.get("index")))
        found = [(p.rule, p.piece, p.index) for p in gq.check_pieces(pieces, **options(case))]
        self.assertIn((expect["rule"], expect["piece"], expect.get("index")), found)


def document(text):
    """A .pvd's text up to its last element: the core ends the documents it
    writes with an empty line, which the table's texts leave out, and a
    .pvd left as it was keeps its own end."""
    return None if text is None else text.rstrip("\n")


def as_float(time):
    return float(np.float32(time))


class Restarts(TableCase):

    def test_every_restart_gives_the_tables_result(self):
        table = load("GRIDQUILL_RESTARTS")
        self.assertEqual(table["version"], 1)
        step_mesh = table["stepMesh"]
        for case in table["restarts"]:
            with self.subTest(case["name"]):
                directory = self.path(case["name"])
                os.mkdir(directory)
                self.run_restart(case, step_mesh, directory)

    def entries(self, listed):
        return [(as_float(t), p, f) for t, p, f in listed]

    def run_restart(self, case, step_mesh, directory):
        pvd = os.path.join(directory, case["stem"] + ".pvd")
        if case["pvd"] is not None:
            with open(pvd, "wb") as f:
                f.write(case["pvd"].encode("utf-8"))
        for name in case["files"]:
            with open(os.path.join(directory, name), "w") as f:
                f.write("old")
        expect = case["expect"]
        resume = lambda: gq.TimeSeries.resume(pvd, case["restartTime"], **options(step_mesh))
        if expect["verdict"] == "refused":
            with self.assertRaises(gq.Error) as caught:
                resume()
            for text in expect["message"]:
                self.assertIn(text, caught.exception.message)
            with open(pvd, "rb") as f:
                self.assertEqual(f.read(), case["pvd"].encode("utf-8"))
            return
        series = resume()
        self.assertEqual(self.entries(series.entries), self.entries(expect["entries"]))
        self.assertEqual(document(self.read(pvd)), document(expect["pvdAfterResume"]))
        before = {name: self.read(os.path.join(directory, name)) for name in os.listdir(directory)}
        arguments = piece(step_mesh["meshes"][0])
        for step in expect["steps"]:
            for part in step["parts"]:
                series.write(step["time"], part=part, **arguments)
        series.close()
        changed = sorted(name for name in os.listdir(directory) if name.endswith(".vtu")
                         and self.read(os.path.join(directory, name)) != before.get(name))
        self.assertEqual(changed, sorted(expect["stepFiles"]))
        self.assertEqual(self.entries(series.entries), self.entries(expect["entriesAfterClose"]))
        self.assertEqual(document(self.read(pvd)), document(expect["pvdAfterClose"]))

    @staticmethod
    def read(path):
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8")


if __name__ == "__main__":
    unittest.main()
