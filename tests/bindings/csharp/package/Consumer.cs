// SPDX-License-Identifier: BSD-3-Clause
// A program as a C# user writes it against the NuGet package: it is built
// against the packaged Gridquill.dll and runs beside the packaged native
// libraries, with nothing on LD_LIBRARY_PATH. It writes one tetrahedron
// through the high-level library (libgridquill_hl, which loads the core
// beside it) and a collection file through the core's own declarations, and
// reads both back.
//
//   mono Consumer.exe <version x.y.z> <output directory>
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using Gridquill;

internal static class Consumer
{
    private static int failures;

    private static void Expect(bool condition, string what)
    {
        if (!condition)
        {
            ++failures;
            Console.Error.WriteLine("FAILED: " + what);
        }
    }

    private static void ExpectText(string got, string want, string what)
    {
        Expect(got == want, what + ":\n--- got\n" + got + "\n--- want\n" + want);
    }

    private static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: Consumer.exe <version> <output directory>");
            return 2;
        }
        Assembly binding = typeof(Vtu).Assembly;
        // Test-only access (InternalsVisibleTo) has no place in what users take.
        Expect(binding.GetCustomAttributes(typeof(InternalsVisibleToAttribute), false).Length == 0,
               "the packaged Gridquill.dll grants no InternalsVisibleTo");
        ExpectText(binding.GetName().Version.ToString(), args[0] + ".0", "assembly version");
        ExpectText(Path.GetDirectoryName(binding.Location),
                   AppDomain.CurrentDomain.BaseDirectory.TrimEnd('/'),
                   "Gridquill.dll is the copy beside the program");

        string vtu = Path.Combine(args[1], "tetra.vtu");
        string pvd = Path.Combine(args[1], "series.pvd");
        try
        {
            var points = new double[,] { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
            Mesh mesh = Mesh.OfCells(points, new long[,] { { 0, 1, 2, 3 } }, 10);
            mesh.CellData.Add(new Field("id", new[] { 7 }, DataAttribute.Scalars));
            Vtu.Write(vtu, mesh, false);
            Pvd.Write(pvd, new[] { new PvdEntry(0.5f, 0, "tetra.vtu") });
        }
        catch (GridquillException error)
        {
            Console.Error.WriteLine(error.Function + ": " + error.Message);
            return 1;
        }

        // The first bytes of the grid: its root element, as a reader sees it.
        byte[] head = new byte[32];
        using (FileStream file = File.OpenRead(vtu))
            Expect(file.Read(head, 0, head.Length) == head.Length, "tetra.vtu holds 32 bytes");
        ExpectText(Encoding.ASCII.GetString(head), "<VTKFile type=\"UnstructuredGrid\"",
                   "start of tetra.vtu");
        ExpectText(File.ReadAllText(pvd),
                   "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\""
                   + " header_type=\"UInt64\">\n"
                   + "\t<Collection>\n"
                   + "\t\t<DataSet timestep=\"0.500000\" part=\"0\" file=\"tetra.vtu\"/>\n"
                   + "\t</Collection>\n"
                   + "</VTKFile>\n\n",
                   "series.pvd");

        // Every gridquill library in the process is a packaged one beside the
        // program, each once: the core that libgridquill_hl loads is the one
        // the binding calls.
        string here = AppDomain.CurrentDomain.BaseDirectory.TrimEnd('/') + "/";
        var mapped = new SortedSet<string>();
        foreach (string line in File.ReadAllLines("/proc/self/maps"))
        {
            int slash = line.IndexOf('/');
            if (slash >= 0 && line.IndexOf("libgridquill", slash, StringComparison.Ordinal) >= 0)
                mapped.Add(line.Substring(slash));
        }
        ExpectText(string.Join(" ", mapped),
                   here + "libgridquill.so.0 " + here + "libgridquill_hl.so.0",
                   "the gridquill libraries in the process");
        if (failures != 0)
            return 1;
        Console.WriteLine("the packaged binding wrote tetra.vtu and series.pvd");
        return 0;
    }
}
