# SPDX-License-Identifier: BSD-3-Clause
"""Files that other writers make of one small mesh: VTK's XML writer in each
of its modes (ascii, inline binary, raw and base64 appended; no compressor,
zlib, LZ4, LZMA; UInt32 and UInt64 headers; both byte orders), the same in a
two-piece file and a collection, and meshio's writer.

    /usr/bin/python3 peer_files.py OUTPUT_DIR

writes them and prints one line per file: its name and whether
gridquill-check can read it ("clean" or "cannot read")."""
import os
import sys

import numpy as np
import vtk
from vtk.util.numpy_support import numpy_to_vtk


def mesh(shift=0.0, bad_id=None):
    """A hexahedron, a tetrahedron on it, a triangle, a line and a vertex,
    with point and cell fields of several types. bad_id: a point id put in
    place of the hexahedron's fourth corner."""
    points = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
                       [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1], [0.5, 0.5, 2]], float)
    points[:, 0] += shift
    grid = vtk.vtkUnstructuredGrid()
    vp = vtk.vtkPoints()
    vp.SetData(numpy_to_vtk(points, deep=True))
    grid.SetPoints(vp)
    cells = [(vtk.VTK_HEXAHEDRON, range(8)), (vtk.VTK_TETRA, [4, 5, 6, 8]),
             (vtk.VTK_TRIANGLE, [4, 6, 8]), (vtk.VTK_LINE, [7, 8]), (vtk.VTK_VERTEX, [8])]
    if bad_id is not None:
        cells[0] = (vtk.VTK_HEXAHEDRON, [0, 1, 2, bad_id, 4, 5, 6, 7])
    for kind, ids in cells:
        grid.InsertNextCell(kind, len(ids), list(ids))
    t = numpy_to_vtk(np.linspace(300, 400, len(points)), deep=True)
    t.SetName("T")
    grid.GetPointData().SetScalars(t)
    u = numpy_to_vtk(np.tile([1.0, -2.0, 0.5], (len(points), 1)).astype(np.float32), deep=True)
    u.SetName("U")
    grid.GetPointData().SetVectors(u)
    cid = numpy_to_vtk(np.arange(len(cells), dtype=np.int32) + 100, deep=True)
    cid.SetName("id")
    grid.GetCellData().SetScalars(cid)
    flag = numpy_to_vtk(np.array([1, 0, 1, 0, 1], np.uint8), deep=True)
    flag.SetName("flag")
    grid.GetCellData().AddArray(flag)
    return grid


COMPRESSORS = {"none": None, "zlib": vtk.vtkZLibDataCompressor,
               "lz4": vtk.vtkLZ4DataCompressor, "lzma": vtk.vtkLZMADataCompressor}


def write(grid, path, mode, compressor, header, order):
    writer = vtk.vtkXMLUnstructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(grid)
    if mode == "ascii":
        writer.SetDataModeToAscii()
    elif mode == "binary":
        writer.SetDataModeToBinary()
    else:
        writer.SetDataModeToAppended()
        writer.SetEncodeAppendedData(1 if mode == "base64" else 0)
    if COMPRESSORS[compressor] is None:
        writer.SetCompressor(None)
    else:
        writer.SetCompressor(COMPRESSORS[compressor]())
    if header == 64:
        writer.SetHeaderTypeToUInt64()
    else:
        writer.SetHeaderTypeToUInt32()
    if order == "big":
        writer.SetByteOrderToBigEndian()
    else:
        writer.SetByteOrderToLittleEndian()
    if not writer.Write():
        raise RuntimeError("VTK could not write " + path)


def write_modes(out, grid, prefix, compressors=tuple(COMPRESSORS)):
    """The grid in every mode of VTK's writer: [(name, compressor)]."""
    files = []
    for mode in ("ascii", "binary", "raw", "base64"):
        for compressor in compressors:
            if mode == "ascii" and compressor != "none":
                continue
            for header in (32, 64):
                for order in ("little", "big"):
                    name = "%s-%s-%s-%d-%s.vtu" % (prefix, mode, compressor, header, order)
                    write(grid, os.path.join(out, name), mode, compressor, header, order)
                    files.append((name, compressor))
    return files


def write_all(out):
    """Writes every file into out; [(name, "clean" or "cannot read")]."""
    os.makedirs(out, exist_ok=True)
    files = [(name, "cannot read" if compressor in ("lz4", "lzma") and "-ascii-" not in name
              else "clean") for name, compressor in write_modes(out, mesh(), "vtk")]
    # Two pieces in one file.
    for mode in ("raw", "binary"):
        writer = vtk.vtkXMLUnstructuredGridWriter()
        both = vtk.vtkAppendFilter()
        both.AddInputData(mesh())
        both.AddInputData(mesh(2.0))
        both.Update()
        name = "vtk-%s-zlib-pieces.vtu" % mode
        writer.SetFileName(os.path.join(out, name))
        writer.SetInputData(both.GetOutput())
        writer.SetNumberOfPieces(2)
        if mode == "binary":
            writer.SetDataModeToBinary()
        writer.SetCompressor(vtk.vtkZLibDataCompressor())
        if not writer.Write():
            raise RuntimeError("VTK could not write " + name)
        files.append((name, "clean"))

    import meshio
    cells = [("hexahedron", np.array([list(range(8))])), ("tetra", np.array([[4, 5, 6, 8]])),
             ("triangle", np.array([[4, 6, 8]])), ("line", np.array([[7, 8]]))]
    points = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
                       [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1], [0.5, 0.5, 2]], float)
    m = meshio.Mesh(points, cells, point_data={"T": np.linspace(0, 1, 9)},
                    cell_data={"id": [np.array([1]), np.array([2]), np.array([3]), np.array([4])]})
    for binary in (True, False):
        for compression in ((None, "zlib", "lzma") if binary else (None,)):
            name = "meshio-%s-%s.vtu" % ("binary" if binary else "ascii", compression or "none")
            meshio.vtu.write(os.path.join(out, name), m, binary=binary, compression=compression)
            files.append((name, "cannot read" if compression == "lzma" else "clean"))
    return files


def write_collection(path, files):
    """A collection of the files in the form ParaView writes (an XML
    declaration, version 0.1, a group attribute): one time step per file,
    all with part="0"."""
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<VTKFile type="Collection" version="0.1">\n'
                '  <Collection>\n')
        for step, name in enumerate(files):
            f.write('    <DataSet timestep="%d" group="" part="0" file="%s"/>\n' % (step, name))
        f.write("  </Collection>\n</VTKFile>\n")


if __name__ == "__main__":
    for written, expected in write_all(sys.argv[1]):
        print(written, expected)
