#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Checks that f08_errors.f90 left only the files it should, and compares
what f08_lifetimes.f90 wrote with the bytes spelled out here.

    /usr/bin/python3 f08_files_check.py ERRORS_DIR LIFETIMES_DIR

Needs Debian's python3-vtk9. Exits 1 with a list of what is wrong.
"""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "examples"))
from vtk_readback import expect, read_grid, report  # noqa: E402

# The module writes its machine's byte order: the target's, when cross compiling.
BYTE_ORDER = os.environ.get("GRIDQUILL_TARGET_BYTE_ORDER", "LittleEndian")


TET_CELLS = """\t\t\t<Cells>
\t\t\t\t<DataArray Name="connectivity" type="Int32" format="Ascii" NumberOfComponents="1">0 1 2 3</DataArray>
\t\t\t\t<DataArray Name="offsets" type="Int32" format="Ascii" NumberOfComponents="1">4</DataArray>
\t\t\t\t<DataArray Name="types" type="UInt8" format="Ascii" NumberOfComponents="1">10</DataArray>
\t\t\t</Cells>
"""


def tet_piece(corners, point_data):
    """One tetrahedron as the text format writes it, its PointData given."""
    return ('\t\t<Piece NumberOfPoints="4" NumberOfCells="1">\n\t\t\t<Points>\n'
            '\t\t\t\t<DataArray Name="points" type="Float64" format="Ascii" '
            f'NumberOfComponents="3">{corners}</DataArray>\n\t\t\t</Points>\n'
            + TET_CELLS + point_data + "\t\t\t<CellData/>\n\t\t</Piece>\n")


def grid_file(pieces):
    return ('<VTKFile type="UnstructuredGrid" version="1.0" byte_order="' + BYTE_ORDER + '" '
            'header_type="UInt64">\n\t<UnstructuredGrid>\n' + "".join(pieces)
            + "\t</UnstructuredGrid>\n</VTKFile>\n\n").encode()


def point_data(*arrays):
    return ("\t\t\t<PointData>\n" + "".join(
        f'\t\t\t\t<DataArray Name="{name}" type="{kind}" format="Ascii" '
        f'NumberOfComponents="1">{values}</DataArray>\n' for name, kind, values in arrays)
        + "\t\t\t</PointData>\n")


CORNERS = ("0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
           "0.000000 1.000000 0.000000 0.000000 0.000000 1.000000")
SHIFTED = ("2.000000 2.000000 2.000000 3.000000 2.000000 2.000000 "
           "2.000000 3.000000 2.000000 2.000000 2.000000 3.000000")
TWO_TETS = grid_file([tet_piece(CORNERS, "\t\t\t<PointData/>\n"),
                      tet_piece(SHIFTED, "\t\t\t<PointData/>\n")])
LIFETIME_FILES = {
    # One file of two pieces, from an array constructor, listed, and listed
    # with the optional pieces between left out.
    "constructor.vtu": TWO_TETS,
    "listed.vtu": TWO_TETS,
    "skipped.vtu": TWO_TETS,
    # Arrays destroyed (copied, borrowed) or made again (replaced) after they
    # were added: the piece writes them as they were added.
    "kept.vtu": grid_file([tet_piece(CORNERS, point_data(
        ("copied", "Float64", "10.000000 20.000000 30.000000 40.000000"),
        ("borrowed", "Float64", "1.000000 2.000000 3.000000 4.000000"),
        ("replaced", "Int32", "1 2 3 4")))]),
    # big(5:8) borrowed through a contiguous pointer.
    "section.vtu": grid_file([tet_piece(CORNERS, point_data(
        ("b", "Float64", "5.000000 6.000000 7.000000 8.000000")))]),
}


def check_lifetimes(directory):
    for name, expected in LIFETIME_FILES.items():
        path = os.path.join(directory, name)
        if expect(os.path.exists(path), f"{path} is missing"):
            with open(path, "rb") as f:
                got = f.read()
            expect(got == expected, f"{path} holds {got!r}, not {expected!r}")
    path = os.path.join(directory, "moved.vtu")
    grid = read_grid(path)
    if grid is not None:
        expect((grid.GetNumberOfPoints(), grid.GetNumberOfCells()) == (8, 2),
               f"{path}: {grid.GetNumberOfPoints()} points, {grid.GetNumberOfCells()} cells")
    # The refused writes (one-based.vtu, short.vtu) made no file.
    check_listing(directory, list(LIFETIME_FILES) + ["moved.vtu"])


def check_listing(directory, expected):
    """Exactly these files: a padded or NUL-cut name would show as another."""
    found = sorted(os.listdir(directory))
    expect(found == sorted(expected), f"{directory} holds {found}, not {sorted(expected)}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    errors, lifetimes = sys.argv[1:]
    # steps-0002-0.vtu: the step of time 5, written again once repeats replace.
    check_listing(errors, ["base1.vtu", "kept.vtu", "steps.pvd", "step-1.vtu", "broken.pvd",
                           "steps-0002-0.vtu"])
    check_lifetimes(lifetimes)
    if report():
        sys.exit(1)
    print(f"{len(LIFETIME_FILES)} files of f08_lifetimes equal to the bytes expected; "
          "f08_errors left only its own files")


if __name__ == "__main__":
    main()
