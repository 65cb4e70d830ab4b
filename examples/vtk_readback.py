# SPDX-License-Identifier: BSD-3-Clause
"""What the example checkers share: reading a file back with VTK's own
reader and collecting what is wrong instead of stopping at the first fault.
Needs Debian's python3-vtk9."""
import sys

import vtk

problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)
    return condition


def catch_errors(obj):
    """The messages of the error events of a VTK object, which VTK only prints."""
    messages = []

    @vtk.calldata_type(vtk.VTK_STRING)
    def on_error(_obj, _event, message):
        messages.append(message)

    obj.AddObserver("ErrorEvent", on_error)
    return messages


def read_grid(path):
    reader = vtk.vtkXMLUnstructuredGridReader()
    errors = catch_errors(reader)
    reader.SetFileName(path)
    reader.Update()
    if not expect(not errors, f"{path}: VTK reports {errors}"):
        return None
    return reader.GetOutput()


def report():
    """Prints what is wrong and gives the exit status."""
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0
