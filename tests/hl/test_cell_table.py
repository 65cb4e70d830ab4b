# SPDX-License-Identifier: BSD-3-Clause
"""The cell-type table (gqhlCellType*) against VTK 9.1 and meshio, as
installed: the types VTK can build, the node count of each fixed-size one,
meshio's name of each type and meshio's node orders."""

import ctypes
import os
import unittest

import meshio._vtk_common as meshio_vtk
import vtk


class CellType(ctypes.Structure):
    _fields_ = [("vtkType", ctypes.c_uint32), ("nodes", ctypes.c_int32),
                ("name", ctypes.c_char_p), ("meshioName", ctypes.c_char_p),
                ("meshioOrder", ctypes.POINTER(ctypes.c_int32))]


def table():
    library = ctypes.CDLL(os.environ["GQHL_LIBRARY"])
    library.gqhlCellTypeCount.restype = ctypes.c_uint64
    library.gqhlCellTypeAt.argtypes = [ctypes.c_uint64, ctypes.POINTER(CellType)]
    library.gqhlCellTypeAt.restype = ctypes.c_bool
    entries = []
    for i in range(library.gqhlCellTypeCount()):
        info = CellType()
        assert library.gqhlCellTypeAt(i, ctypes.byref(info))
        order = None
        if info.meshioOrder:
            order = [info.meshioOrder[k] for k in range(info.nodes)]
        entries.append((info.vtkType, info.nodes, info.name.decode(),
                        info.meshioName.decode() if info.meshioName else None, order))
    return entries


def vtk_builds(number):
    """Whether VTK makes a cell of this type, and its node count if fixed."""
    vtk.vtkObject.GlobalWarningDisplayOff()
    cell = vtk.vtkGenericCell()
    cell.SetCellType(number)
    if cell.GetCellType() != number:
        return False, None
    # Lagrange and Bezier cells take any number of nodes; VTK starts them at
    # the linear cell's count.
    kind = cell.GetRepresentativeCell().GetClassName()
    if kind.startswith(("vtkLagrange", "vtkBezier")):
        return True, 0
    return True, cell.GetNumberOfPoints()


class CellTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.entries = table()
        cls.numbers = [e[0] for e in cls.entries]

    def test_the_table_holds_the_types_vtk_builds(self):
        self.assertEqual(vtk.vtkVersion.GetVTKMajorVersion(), 9)
        built = [n for n in range(256) if vtk_builds(n)[0]]
        self.assertEqual(self.numbers, built)
        self.assertNotIn(74, self.numbers)
        self.assertNotIn(81, self.numbers)

    def test_node_counts_are_vtks(self):
        for number, nodes, name, _, _ in self.entries:
            with self.subTest(type=number, name=name):
                _, vtk_nodes = vtk_builds(number)
                # A cell whose node count varies is made without nodes.
                self.assertEqual(nodes, vtk_nodes if nodes >= 0 else -1)
                if nodes < 0:
                    self.assertEqual(vtk_nodes, 0)

    def test_meshio_names_and_orders_are_meshios(self):
        meshio_names = {number: name for name, number in meshio_vtk.meshio_to_vtk_type.items()
                        if number in self.numbers}
        ours = {number: m for number, _, _, m, _ in self.entries if m}
        self.assertEqual(ours, meshio_names)
        for number, _, _, name, order in self.entries:
            with self.subTest(type=number):
                theirs = meshio_vtk.vtk_to_meshio_order(number)
                self.assertEqual(order, None if theirs is None else list(theirs))


if __name__ == "__main__":
    unittest.main()
