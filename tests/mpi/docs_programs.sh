#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs one of the programs of docs/mpi.md (C, C++, Python, Fortran, as the
# build took them out of the page) on 2 ranks in an empty directory, and
# checks what each must write there: mesh.vtu with both ranks' triangles
# and their T, and heat.pvd listing two steps, each a file of both.
#   docs_programs.sh <directory> <command>...
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$1
shift
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
bash "$here/../../examples/mpi/run.sh" 2 "$@"
/usr/bin/python3 - <<'CHECK'
import sys
import xml.etree.ElementTree as ET


def pieces(path):
    with open(path, "rb") as f:
        text = f.read()
    # The XML before the appended block, whose raw bytes no parser reads.
    head = text.split(b"<AppendedData")[0]
    found = head.count(b'<Piece NumberOfPoints="3" NumberOfCells="1">')
    if found != 2 or head.count(b'Name="T"') != 2:
        sys.exit("%s holds %d triangles of 2 and %d arrays T" % (path, found, head.count(b'Name="T"')))


pieces("mesh.vtu")
listed = [(d.get("timestep"), d.get("part"), d.get("file"))
          for d in ET.parse("heat.pvd").getroot().findall("Collection/DataSet")]
if [(t, p) for t, p, _ in listed] != [("0.000000", "0"), ("0.500000", "0")]:
    sys.exit("heat.pvd lists %s" % listed)
for _, _, name in listed:
    pieces(name)
print("mesh.vtu and the 2 steps of heat.pvd hold both ranks' triangles")
CHECK
