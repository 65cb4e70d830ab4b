// SPDX-License-Identifier: BSD-3-Clause
// Two hexahedra side by side with a temperature and a velocity per point and
// an id per cell, written to two_cells.vtu, and a three-step time series
// (two_cells.pvd with its step files).
using System;
using Gridquill;

static class TwoCells
{
    static int Main()
    {
        var points = new double[12, 3];              // x = i % 3, y = i / 3 % 2, z = i / 6
        var temperature = new double[12];
        var velocity = new double[12, 3];
        for (int i = 0; i < 12; ++i)
        {
            points[i, 0] = i % 3;
            points[i, 1] = i / 3 % 2;
            points[i, 2] = i / 6;
            temperature[i] = 300.0 + 10.0 * points[i, 0];
            velocity[i, 0] = 1.0;
            velocity[i, 2] = 0.5 * points[i, 2];
        }
        var cells = new long[,] { { 0, 1, 4, 3, 6, 7, 10, 9 }, { 1, 2, 5, 4, 7, 8, 11, 10 } };
        try
        {
            // One row of point numbers per cell; 12 is VTK's hexahedron.
            Mesh mesh = Mesh.OfCells(points, cells, 12);
            mesh.PointData.Add(new Field("T", temperature, DataAttribute.Scalars));
            mesh.PointData.Add(new Field("U", velocity, DataAttribute.Vectors));
            mesh.CellData.Add(new Field("id", new[] { 100, 101 }, DataAttribute.Scalars));
            Vtu.Write("two_cells.vtu", mesh);          // appended: raw, every bit kept

            using (var series = new TimeSeries("two_cells.pvd"))
            {
                for (int step = 0; step < 3; ++step)
                {
                    var heated = new double[12];
                    for (int i = 0; i < 12; ++i)
                        heated[i] = temperature[i] + 5.0 * step;
                    Mesh stepMesh = Mesh.OfCells(points, cells, 12);
                    stepMesh.PointData.Add(new Field("T", heated, DataAttribute.Scalars));
                    series.Write(0.5f * step, stepMesh);   // two_cells-0000-0.vtu, ...
                }
            }
        }
        catch (GridquillException error)            // a false result of the library
        {
            Console.Error.WriteLine(error.Function + ": " + error.Message);
            return 1;
        }
        Console.WriteLine("wrote two_cells.vtu and two_cells.pvd");
        return 0;
    }
}
