# SPDX-License-Identifier: BSD-3-Clause
"""Choosing the VTK that the read-back tests use, against made-up module
sets: Debian's VTK, ParaView's build of it with and without what the tests
need, and none. Also that the VTK installed here serves every reading test,
so that they are not skipped where VTK is complete."""

import importlib
import types
import unittest

import readers
import vtk_support

NEEDS = {"vtkIOXML": ("vtkXMLUnstructuredGridReader",),
         "util.numpy_support": ("vtk_to_numpy",)}


def importer(modules):
    """import_module over {name: {attribute: value}}."""
    def import_module(name):
        if name not in modules:
            raise ModuleNotFoundError("No module named %r" % name)
        return types.SimpleNamespace(**modules[name])
    return import_module


COMPLETE = {"vtkmodules": {}, "vtkmodules.vtkIOXML": {"vtkXMLUnstructuredGridReader": "reader"},
            "vtkmodules.util.numpy_support": {"vtk_to_numpy": "convert"}}


class Selection(unittest.TestCase):

    def test_cases(self):
        paraview = dict(COMPLETE, paraview={})
        no_xml = {k: v for k, v in paraview.items() if k != "vtkmodules.vtkIOXML"}
        no_reader = dict(paraview, **{"vtkmodules.vtkIOXML": {"vtkXMLPolyDataReader": "other"}})
        # modules, the names expected, or the words the skip reason must hold
        cases = [
            ("Debian's VTK", COMPLETE, {"vtkXMLUnstructuredGridReader": "reader",
                                        "vtk_to_numpy": "convert"}, None),
            ("ParaView's, complete", paraview, {"vtkXMLUnstructuredGridReader": "reader",
                                                "vtk_to_numpy": "convert"}, None),
            ("ParaView's, no module", no_xml, None, ["ParaView's Python", "vtkIOXML"]),
            ("ParaView's, no class", no_reader, None,
             ["ParaView's Python", "vtkIOXML.vtkXMLUnstructuredGridReader"]),
            ("Debian's, no module", {k: v for k, v in COMPLETE.items()
                                     if k != "vtkmodules.vtkIOXML"}, None,
             ["python3-vtk9", "vtkIOXML"]),
            ("none", {}, None, ["not installed", "python3-vtk9", "python3-paraview"]),
        ]
        for what, modules, names, words in cases:
            with self.subTest(what):
                namespace, reason = vtk_support.select(NEEDS, importer(modules))
                if names is not None:
                    self.assertIsNone(reason)
                    self.assertEqual(vars(namespace), names)
                else:
                    self.assertIsNone(namespace)
                    for word in words:
                        self.assertIn(word, reason)

    def test_require_skips_with_the_reason(self):
        missing = {"vtkNoSuchModule": ("vtkNothing",)}
        with self.assertRaises(unittest.SkipTest) as raised:
            vtk_support.require(missing)
        self.assertIn("vtkNoSuchModule", str(raised.exception))

    def test_installed_vtk_serves_the_readers(self):
        try:
            importlib.import_module("vtkmodules")
        except ImportError:
            self.skipTest("no VTK installed")
        namespace, reason = vtk_support.select(readers.VTK_NEEDS)
        self.assertIsNone(reason)
        self.assertTrue(callable(namespace.vtkXMLUnstructuredGridReader))


if __name__ == "__main__":
    unittest.main()
