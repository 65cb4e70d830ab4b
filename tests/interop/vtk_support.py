# SPDX-License-Identifier: BSD-3-Clause
"""The VTK that the read-back tests use.

VTK's Python modules come as the package ``vtkmodules`` either from Debian's
python3-vtk9 or from ParaView's Python (python3-paraview), which ships its
own build of VTK under the same name; Debian installs one or the other,
never both. ParaView's build need not have every module that the tests use,
so a test asks for the classes it needs by module and is skipped, with the
reason, when the installed VTK lacks one.
"""

import importlib
import types
import unittest

PACKAGE = "vtkmodules"


def _provider(import_module):
    """Who installed the VTK package, for the skip message."""
    try:
        import_module("paraview")
    except ImportError:
        return "VTK (python3-vtk9)"
    return "ParaView's Python (python3-paraview)"


def select(needs, import_module=importlib.import_module):
    """needs: {module: (name, ...)}, modules relative to the VTK package
    ("vtkIOXML", "util.numpy_support"). Returns (namespace of the names,
    None), or (None, the reason) when a module or a name is missing."""
    found, missing = {}, []
    try:
        import_module(PACKAGE)
    except ImportError as error:
        return None, ("VTK's Python modules are not installed (%s); install python3-vtk9 "
                      "or ParaView's Python (python3-paraview)" % error)
    for module, names in needs.items():
        try:
            loaded = import_module(PACKAGE + "." + module)
        except ImportError:
            missing.append(module)
            continue
        for name in names:
            if hasattr(loaded, name):
                found[name] = getattr(loaded, name)
            else:
                missing.append(module + "." + name)
    if missing:
        return None, ("the VTK of %s has no %s, which this test reads with; install "
                      "python3-vtk9 to run it" % (_provider(import_module), ", ".join(missing)))
    return types.SimpleNamespace(**found), None


_selected = {}


def require(needs):
    """The namespace of select(), or unittest.SkipTest with the reason."""
    key = tuple(sorted((module, tuple(names)) for module, names in needs.items()))
    if key not in _selected:
        _selected[key] = select(needs)
    namespace, reason = _selected[key]
    if namespace is None:
        raise unittest.SkipTest(reason)
    return namespace
