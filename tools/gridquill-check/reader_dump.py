# SPDX-License-Identifier: BSD-3-Clause
"""Reads one .vtu file as a reader would and prints what it got as JSON:
the points, the cells (a polyhedron with its faces), the arrays and their roles, and whether the bounds
after Shrink, CellCenters and ExtractSurface are finite. Run by Debian's
/usr/bin/python3 (VTK 9.1), or by ParaView's pvbatch with --paraview, where
the file is also shown in a render view, as a user would open it.

A .pvd file ParaView reads with its PVDReader: the times are those of the
animation scene's time keeper (what the GUI's time controls offer), and
each step is the data set the reader gives at that time, read as above.
Debian's VTK 9.1 has no collection reader (vtkXMLCollectionReader and
vtkPVDReader are ParaView's), so with it a .pvd prints {"no_reader": ...}."""
import json
import math
import sys


def values(array):
    if array is None:
        return None
    out = []
    for t in range(array.GetNumberOfTuples()):
        for c in range(array.GetNumberOfComponents()):
            v = array.GetComponent(t, c)
            out.append(v if math.isfinite(v) else str(v))
    return out


def section(data):
    arrays = []
    for i in range(data.GetNumberOfArrays()):
        a = data.GetAbstractArray(i)
        arrays.append([a.GetName() or "", values(a) if a.IsNumeric() else None])
    active = {}
    for role in ("Scalars", "Vectors"):
        a = getattr(data, "Get" + role)()
        active[role] = a.GetName() if a is not None else None
    return {"arrays": arrays, "active": active}


def finite_bounds(outputs):
    for output in outputs:
        if output.GetNumberOfPoints() == 0:
            continue
        if not all(math.isfinite(b) for b in output.GetBounds()):
            return False
    return True


def describe(grid, outputs):
    cells = []
    for i in range(grid.GetNumberOfCells()):
        cell = grid.GetCell(i)
        ids = cell.GetPointIds()
        cells.append([grid.GetCellType(i)] + [ids.GetId(k) for k in range(ids.GetNumberOfIds())])
        if grid.GetCellType(i) == 42:
            # A polyhedron is its faces: the same points make other cells.
            faces = []
            for f in range(cell.GetNumberOfFaces()):
                face = cell.GetFace(f).GetPointIds()  # one object, reused for each face
                faces.append([face.GetId(k) for k in range(face.GetNumberOfIds())])
            cells[-1].append(faces)
    points = grid.GetPoints()
    return {"points": values(points.GetData()) if points is not None else [],
            "cells": cells, "point": section(grid.GetPointData()),
            "cell": section(grid.GetCellData()), "bounds": finite_bounds(outputs)}


def with_vtk(path):
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader
    from vtkmodules.vtkFiltersCore import vtkCellCenters
    from vtkmodules.vtkFiltersGeneral import vtkShrinkFilter
    from vtkmodules.vtkFiltersGeometry import vtkDataSetSurfaceFilter
    reader = vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    grid = reader.GetOutput()
    outputs = []
    for make in (vtkShrinkFilter, vtkCellCenters, vtkDataSetSurfaceFilter):
        f = make()
        f.SetInputData(grid)
        f.Update()
        outputs.append(f.GetOutput())
    return describe(grid, outputs)


def with_paraview(path):
    from paraview import simple, servermanager
    reader = simple.XMLUnstructuredGridReader(FileName=[path])
    reader.UpdatePipeline()
    filters = [simple.Shrink(Input=reader), simple.CellCenters(Input=reader),
               simple.ExtractSurface(Input=reader), simple.Slice(Input=reader)]
    for f in filters:
        f.UpdatePipeline()
    view = simple.CreateRenderView()
    simple.Show(reader, view)
    simple.Render(view)
    grid = servermanager.Fetch(reader)
    return describe(grid, [servermanager.Fetch(f) for f in filters[:3]])


def time_value(t):
    return t if math.isfinite(t) else str(t)


def collection_with_paraview(path):
    from paraview import simple, servermanager
    reader = simple.PVDReader(FileName=path)
    reader.UpdatePipeline()
    scene = simple.GetAnimationScene()
    scene.UpdateAnimationUsingDataTimeSteps()
    times = list(simple.GetTimeKeeper().TimestepValues)
    view = simple.CreateRenderView()
    simple.Show(reader, view)
    steps = []
    for t in times:
        scene.AnimationTime = t
        simple.Render(view)
        filters = [simple.Shrink(Input=reader), simple.CellCenters(Input=reader),
                   simple.ExtractSurface(Input=reader)]
        for f in filters:
            f.UpdatePipeline(t)
        reader.UpdatePipeline(t)
        grid = servermanager.Fetch(reader)
        if grid is None or not grid.IsA("vtkUnstructuredGrid"):
            steps.append(None)
            continue
        steps.append(describe(grid, [servermanager.Fetch(f) for f in filters]))
    return {"times": [time_value(t) for t in times], "steps": steps}


if __name__ == "__main__":
    paraview = sys.argv[1] == "--paraview"
    path = sys.argv[-1]
    if path.endswith(".pvd"):
        got = collection_with_paraview(path) if paraview else {
            "no_reader": "VTK 9.1 has no reader of collections"}
    else:
        got = with_paraview(path) if paraview else with_vtk(path)
    print(json.dumps(got))
