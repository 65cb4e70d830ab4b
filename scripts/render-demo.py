#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Renders a picture of the demo's output with VTK, off-screen.

    scripts/demo.sh                      # writes ./gridquill-demo-output/
    scripts/render-demo.py               # reads it, writes docs/demo.png

Options: --input DIR (default gridquill-demo-output), --output PNG (default
docs/demo.png next to this script), --size WxH (default 960x640).

The block of hexahedra is cut open by a clip so that its inside shows,
coloured by the point field "temperature", with arrows of "velocity" on
the cut face and the block's outline. Debian's VTK renders through X: when
no display is set, the script runs itself again under xvfb-run (package
xvfb). Run with Debian's /usr/bin/python3, which has python3-vtk9.
"""

import argparse
import os
import shutil
import sys


def parse_arguments():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--input", default="gridquill-demo-output",
                        help="directory the demo wrote (default: %(default)s)")
    parser.add_argument("--output", default=os.path.join(root, "docs", "demo.png"),
                        help="PNG to write (default: docs/demo.png)")
    parser.add_argument("--size", default="960x640", help="image size WxH")
    return parser.parse_args()


def under_xvfb():
    """Runs this script again under xvfb-run when there is no display."""
    if os.environ.get("DISPLAY") or os.environ.get("GRIDQUILL_RENDER_NO_XVFB"):
        return
    xvfb_run = shutil.which("xvfb-run")
    if xvfb_run is None:
        sys.exit("render-demo: no DISPLAY and no xvfb-run; install Debian's xvfb package")
    os.environ["GRIDQUILL_RENDER_NO_XVFB"] = "1"
    os.execv(xvfb_run, [xvfb_run, "-a", "-s", "-screen 0 1280x1024x24",
                        sys.executable, os.path.abspath(__file__)] + sys.argv[1:])


def render(source, output, width, height):
    from vtkmodules.vtkCommonCore import vtkLookupTable
    from vtkmodules.vtkCommonDataModel import vtkPlane
    from vtkmodules.vtkFiltersCore import vtkGlyph3D, vtkMaskPoints
    from vtkmodules.vtkFiltersGeneral import vtkClipDataSet
    from vtkmodules.vtkFiltersGeometry import vtkDataSetSurfaceFilter
    from vtkmodules.vtkFiltersModeling import vtkOutlineFilter
    from vtkmodules.vtkFiltersSources import vtkArrowSource
    from vtkmodules.vtkFiltersCore import vtkCutter
    from vtkmodules.vtkIOImage import vtkPNGWriter
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader
    from vtkmodules.vtkRenderingAnnotation import vtkScalarBarActor
    from vtkmodules.vtkRenderingCore import (vtkActor, vtkDataSetMapper, vtkPolyDataMapper,
                                             vtkRenderer, vtkRenderWindow, vtkTextActor,
                                             vtkWindowToImageFilter)
    import vtkmodules.vtkRenderingFreeType  # noqa: F401  (text)
    import vtkmodules.vtkRenderingOpenGL2  # noqa: F401  (the render window)

    reader = vtkXMLUnstructuredGridReader()
    reader.SetFileName(source)
    reader.Update()
    grid = reader.GetOutput()
    if grid.GetNumberOfPoints() == 0:
        sys.exit("render-demo: VTK read no points from %s" % source)
    grid.GetPointData().SetActiveScalars("temperature")
    low, high = grid.GetPointData().GetArray("temperature").GetRange()
    x0, x1, y0, y1, z0, z1 = grid.GetBounds()
    centre = ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)

    colours = vtkLookupTable()
    colours.SetHueRange(0.667, 0.0)       # blue (cold) to red (hot)
    colours.SetTableRange(low, high)
    colours.Build()

    # Cut away the half that faces the camera, through the centre.
    plane = vtkPlane()
    plane.SetOrigin(centre)
    plane.SetNormal(1, 1, 0.6)
    clip = vtkClipDataSet()
    clip.SetInputData(grid)
    clip.SetClipFunction(plane)
    clip.InsideOutOn()
    surface = vtkDataSetSurfaceFilter()
    surface.SetInputConnection(clip.GetOutputPort())
    solid_mapper = vtkPolyDataMapper()
    solid_mapper.SetInputConnection(surface.GetOutputPort())
    solid_mapper.SetLookupTable(colours)
    solid_mapper.SetScalarRange(low, high)
    solid_mapper.SetScalarModeToUsePointFieldData()
    solid_mapper.SelectColorArray("temperature")
    solid = vtkActor()
    solid.SetMapper(solid_mapper)

    # Velocity arrows on the cut face.
    cut = vtkCutter()
    cut.SetInputData(grid)
    cut.SetCutFunction(plane)
    cut.Update()
    cut.GetOutput().GetPointData().SetActiveVectors("velocity")
    mask = vtkMaskPoints()
    mask.SetInputData(cut.GetOutput())
    mask.SetOnRatio(3)
    mask.GenerateVerticesOff()
    arrow = vtkArrowSource()
    glyphs = vtkGlyph3D()
    glyphs.SetInputConnection(mask.GetOutputPort())
    glyphs.SetSourceConnection(arrow.GetOutputPort())
    glyphs.SetVectorModeToUseVector()
    glyphs.SetScaleModeToScaleByVector()
    glyphs.SetInputArrayToProcess(1, 0, 0, 0, "velocity")
    glyphs.SetScaleFactor(0.12 * (x1 - x0))
    glyphs.OrientOn()
    glyph_mapper = vtkPolyDataMapper()
    glyph_mapper.SetInputConnection(glyphs.GetOutputPort())
    glyph_mapper.ScalarVisibilityOff()
    arrows = vtkActor()
    arrows.SetMapper(glyph_mapper)
    arrows.GetProperty().SetColor(0.15, 0.15, 0.15)

    outline = vtkOutlineFilter()
    outline.SetInputData(grid)
    outline_mapper = vtkPolyDataMapper()
    outline_mapper.SetInputConnection(outline.GetOutputPort())
    box = vtkActor()
    box.SetMapper(outline_mapper)
    box.GetProperty().SetColor(0.2, 0.2, 0.2)

    bar = vtkScalarBarActor()
    bar.SetLookupTable(colours)
    bar.SetTitle("temperature")
    bar.SetNumberOfLabels(6)
    bar.SetLabelFormat("%.0f")
    bar.SetWidth(0.09)
    bar.SetHeight(0.7)
    bar.SetPosition(0.88, 0.15)
    bar.UnconstrainedFontSizeOn()
    for text in (bar.GetTitleTextProperty(), bar.GetLabelTextProperty()):
        text.SetFontSize(16)
        text.SetColor(0.1, 0.1, 0.1)
        text.ShadowOff()
        text.ItalicOff()

    title = vtkTextActor()
    title.SetInput("gridquill demo: %d hexahedra, temperature and velocity per point"
                   % grid.GetNumberOfCells())
    title.GetTextProperty().SetFontSize(18)
    title.GetTextProperty().SetColor(0.1, 0.1, 0.1)
    title.SetDisplayPosition(14, height - 32)

    renderer = vtkRenderer()
    renderer.SetBackground(1, 1, 1)
    for actor in (solid, arrows, box, bar, title):
        renderer.AddActor(actor)
    camera = renderer.GetActiveCamera()
    camera.SetFocalPoint(centre)
    camera.SetPosition(centre[0] + 2.2 * (x1 - x0), centre[1] + 1.6 * (y1 - y0),
                       centre[2] + 1.5 * (z1 - z0))
    camera.SetViewUp(0, 0, 1)
    renderer.ResetCamera()
    camera.Zoom(0.95)

    window = vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetMultiSamples(8)
    window.SetSize(width, height)
    window.AddRenderer(renderer)
    window.Render()

    image = vtkWindowToImageFilter()
    image.SetInput(window)
    image.ReadFrontBufferOff()
    image.Update()
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    writer = vtkPNGWriter()
    writer.SetFileName(output)
    writer.SetInputConnection(image.GetOutputPort())
    writer.Write()


def main():
    arguments = parse_arguments()
    source = os.path.join(arguments.input, "block-appended.vtu")
    if not os.path.exists(source):
        sys.exit("render-demo: %s is missing; run scripts/demo.sh first" % source)
    width, height = (int(v) for v in arguments.size.lower().split("x"))
    under_xvfb()
    render(source, arguments.output, width, height)
    print("wrote %s" % arguments.output)


if __name__ == "__main__":
    main()
