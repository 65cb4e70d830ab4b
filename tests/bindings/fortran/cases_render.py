#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Renders the table of mesh cases (tests/hl/cases.json) as the plain text
that f08_cases.f90 reads with list-directed input, and the expected bytes
of each accepted case as <name>.expected beside it:

    /usr/bin/python3 cases_render.py CASES_JSON OUTPUT_DIRECTORY

Cases that the Fortran face cannot state are left out with the reason
printed: its point and cell counts come from the shapes of the arrays, its
connectivity and offsets share one integer kind, it has no unsigned
integers but writes integer(int8) cell types as UInt8, and it drops the
trailing blanks of names.

The text, one item per line unless said otherwise:
    number of cases
    per case: name; format (0 appended, 1 text), byte order (0 little,
      1 big), number of meshes, verdict (0 accepted, 1 refused); refused
      only: piece, index (-1 for none), then the array's name (may be
      empty), then the rule; then each mesh:
        points kind (4, 8), count and components, then the values
        connectivity kind (4, 8) and count, values; offsets count, values
        types kind (1, 4) and count, values
        number of point fields, each: name; kind (1, 2, 4, 8 integer,
        -4, -8 real), components (0 for the default), role, count; values
        number of cell fields, likewise
"""
import os

from render_support import table_and_directory, write_lines

REAL = {"Float32": -4, "Float64": -8}
INTEGER = {"Int8": 1, "Int16": 2, "Int32": 4, "Int64": 8}
ROLES = ["none", "scalars", "vectors", "normals", "tensors", "tcoords"]


class Unstated(Exception):
    pass


def number(value):
    if value == "nan":
        return "NaN"
    if value == "inf":
        return "Inf"
    if value == "-inf":
        return "-Inf"
    return repr(value)


def values_line(array):
    # One value per line keeps every line short for any Fortran reader.
    return [number(v) for v in array["values"]]


def structure(mesh):
    points, connectivity = mesh["points"], mesh["connectivity"]
    offsets, types = mesh["offsets"], mesh["types"]
    if points["type"] not in REAL:
        raise Unstated(f"points of {points['type']}")
    if len(points["values"]) % points.get("components", 3) != 0:
        raise Unstated("points that make no whole tuples")
    if mesh["nrPoints"] * points.get("components", 3) != len(points["values"]):
        raise Unstated("a point count other than the points' shape")
    if mesh["nrCells"] != len(offsets["values"]):
        raise Unstated("a cell count other than the number of offsets")
    if any((a.get("components") or 1) > 1 for a in (connectivity, offsets, types)):
        raise Unstated("a cell array of several components (its arrays are flat)")
    if connectivity["type"] not in ("Int32", "Int64") or offsets["type"] != connectivity["type"]:
        raise Unstated(f"connectivity of {connectivity['type']} and offsets of {offsets['type']}")
    if types["type"] not in ("UInt8", "Int32"):
        raise Unstated(f"types of {types['type']}")
    lines = [f"{-REAL[points['type']]} {len(points['values'])} {points.get('components', 3)}"]
    lines += values_line(points)
    lines += [f"{INTEGER[connectivity['type']]} {len(connectivity['values'])}"]
    lines += values_line(connectivity)
    lines += [f"{len(offsets['values'])}"] + values_line(offsets)
    lines += [f"{1 if types['type'] == 'UInt8' else 4} {len(types['values'])}"]
    return lines + values_line(types)


def fields(mesh, key):
    out = [str(len(mesh.get(key, [])))]
    for field in mesh.get(key, []):
        name = field["name"]
        if name != name.rstrip(" "):
            raise Unstated("a name with trailing blanks")
        if "\n" in name or "\0" in name:
            raise Unstated("a name with a line break or NUL")
        kind = REAL.get(field["type"], INTEGER.get(field["type"]))
        if kind is None:
            raise Unstated(f"a field of {field['type']}")
        out += [name, f"{kind} {field.get('components', 0)} "
                      f"{ROLES.index(field.get('role', 'none'))} {len(field['values'])}"]
        out += values_line(field)
    return out


def render(case, directory):
    expect = case["expect"]
    head = [case["name"], f"{0 if case['format'] == 'appended' else 1} "
                          f"{0 if case['byteOrder'] == 'LittleEndian' else 1} "
                          f"{len(case['meshes'])} {0 if expect['verdict'] == 'accepted' else 1}"]
    if expect["verdict"] == "refused":
        head += [f"{expect['piece']} {expect.get('index', -1)}", expect.get("array", ""),
                 expect["rule"]]
    body = []
    for mesh in case["meshes"]:
        body += structure(mesh) + fields(mesh, "pointFields") + fields(mesh, "cellFields")
    expected = None
    if "bytes" in expect:
        expected = expect["bytes"].encode("utf-8")
    elif "hex" in expect:
        expected = bytes.fromhex(expect["hex"])
    if expected is not None:
        with open(os.path.join(directory, case["name"] + ".expected"), "wb") as f:
            f.write(expected)
    return head + body


def main():
    table, directory = table_and_directory(__doc__)
    rendered = []
    for case in table["cases"]:
        try:
            rendered.append(render(case, directory))
        except Unstated as why:
            print(f"left out {case['name']}: the Fortran face cannot state {why}")
    write_lines(os.path.join(directory, "cases.txt"),
                [str(len(rendered))] + [line for case in rendered for line in case])


if __name__ == "__main__":
    main()
