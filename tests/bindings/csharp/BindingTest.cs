// SPDX-License-Identifier: BSD-3-Clause
// The C# binding under Mono: declarations against the C header, what
// crosses the interface (one-byte results, out-parameters, names), errors,
// pinning and lifetimes, and the files that check_output.py reads back
// with VTK.
//
//   mono BindingTest.exe <gridquill.h> <output directory>
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Gridquill;
using static TestSteps;

internal static class BindingTest
{
    private static string output;

    private static TException Throws<TException>(Action action, string what)
        where TException : Exception
    {
        try
        {
            action();
        }
        catch (TException error)
        {
            return error;
        }
        catch (Exception error)
        {
            Expect(false, what + ": threw " + error.GetType().Name + ": " + error.Message);
            return null;
        }
        Expect(false, what + ": did not throw " + typeof(TException).Name);
        return null;
    }

    private static string Out(string name)
    {
        return Path.Combine(output, name);
    }

    // ---------------------------------------------------------------------
    // Declarations

    private static readonly Dictionary<string, Type> ManagedTypes = new Dictionary<string, Type>
    {
        { "uint64_t", typeof(ulong) }, { "uint32_t", typeof(uint) }, { "int32_t", typeof(int) },
        { "float", typeof(float) }, { "const char*", typeof(byte[]) },
        { "const char**", typeof(IntPtr).MakeByRefType() }, { "const void*", typeof(IntPtr) },
        { "GqPiece**", Internal("PieceHandle").MakeByRefType() },
        { "GqPiece*", Internal("PieceHandle") },
        { "const GqDataArray*", Internal("DataArrayHandle") },
        { "GqDataArray**", Internal("DataArrayHandle").MakeByRefType() },
        { "GqPvdItem**", Internal("PvdItemHandle").MakeByRefType() },
        { "GqPiece* const*", typeof(IntPtr[]) }, { "GqPvdItem* const*", typeof(IntPtr[]) },
    };

    private static void Declarations(string header)
    {
        string text = Regex.Replace(File.ReadAllText(header), @"/\*.*?\*/", "",
                                    RegexOptions.Singleline);
        var declared = new Dictionary<string, string[]>();
        foreach (Match m in Regex.Matches(text, @"GRIDQUILL_API\s+bool\s+(\w+)\s*\(([^)]*)\)"))
        {
            string parameters = m.Groups[2].Value.Trim();
            declared[m.Groups[1].Value] = parameters == "void" ? new string[0]
                : parameters.Split(',').Select(p => Regex.Replace(
                      Regex.Replace(p.Trim(), @"\s*\w+$", ""), @"\s*\*", "*")).ToArray();
        }
        ExpectEqual(declared.Count, 19, "exports in the header");
        // The deletes take plain addresses: a SafeHandle releases its record
        // with the raw value it holds.
        var raw = new HashSet<string> { "deletePiece", "deletePvdItem", "deleteDataArray" };
        MethodInfo[] methods = Internal("NativeMethods").GetMethods(
            BindingFlags.Static | BindingFlags.NonPublic)
            .Where(m => (m.Attributes & MethodAttributes.PinvokeImpl) != 0).ToArray();
        ExpectEqual(string.Join(",", methods.Select(m => m.Name).OrderBy(n => n, StringComparer.Ordinal)),
                    string.Join(",", declared.Keys.OrderBy(n => n, StringComparer.Ordinal)),
                    "declared functions");
        foreach (MethodInfo method in methods)
        {
            string[] parameters;
            if (!declared.TryGetValue(method.Name, out parameters))
                continue;
            ExpectEqual(method.ReturnType, typeof(bool), method.Name + " result");
            var marshal = (MarshalAsAttribute)method.ReturnParameter
                .GetCustomAttributes(typeof(MarshalAsAttribute), false).FirstOrDefault();
            Expect(marshal != null && marshal.Value == UnmanagedType.I1,
                   method.Name + " returns a one-byte bool");
            ParameterInfo[] managed = method.GetParameters();
            ExpectEqual(managed.Length, parameters.Length, method.Name + " parameter count");
            for (int i = 0; i < Math.Min(managed.Length, parameters.Length); ++i)
            {
                Type want = raw.Contains(method.Name) ? typeof(IntPtr) : ManagedTypes[parameters[i]];
                ExpectEqual(managed[i].ParameterType, want,
                            method.Name + " parameter " + i + " (" + parameters[i] + ")");
                if (want.IsByRef)
                    Expect(managed[i].IsOut, method.Name + " parameter " + i + " is out");
            }
        }
    }

    // ---------------------------------------------------------------------
    // What crosses the interface

    private static void OneByteResultsAndOutParameters()
    {
        // A result read as four bytes would take the garbage above the C
        // bool for true now and then; ask many times.
        for (int i = 0; i < 2000; ++i)
        {
            PvdItemHandle item;
            Expect(!NativeMethods.createPvdItem(1.5f, i, null, out item), "null name fails");
            Expect(item.IsInvalid, "a failed create leaves the out-parameter unset");
            Expect(NativeMethods.hasErrorOccurred(), "error held");
            Expect(NativeMethods.createPvdItem(1.5f, i, new byte[] { 97, 0 }, out item),
                   "create succeeds");
            Expect(!item.IsInvalid, "a create sets its out-parameter");
            item.Dispose();
            Expect(!NativeMethods.hasErrorOccurred(), "a success clears the error");
            IntPtr message;
            Expect(!NativeMethods.getLastErrorMessage(out message), "no error held");
            if (Failures > 0)
                return;
        }
    }

    private static void Errors()
    {
        using (var piece = new Piece())
        {
            var error = Throws<GridquillException>(() => piece.SetNumberOfPoints(0), "zero points");
            if (error != null)
            {
                ExpectEqual(error.Function, "setPieceNrPoints", "function");
                ExpectEqual(error.LibraryMessage,
                            "setPieceNrPoints: number of points is equal to zero", "message");
                ExpectEqual(error.Message, error.LibraryMessage, "no array named");
            }
            Expect(Library.HasErrorOccurred, "the error is held");
            ExpectEqual(Library.LastErrorMessage,
                        "setPieceNrPoints: number of points is equal to zero", "last error");
            piece.SetNumberOfPoints(4);
            Expect(!Library.HasErrorOccurred, "a success clears the error");
            ExpectEqual(Library.LastErrorMessage, null, "no message after a success");

            error = Throws<GridquillException>(() => Files.WriteVtuFile(Out("none.vtu"), piece),
                                               "piece without points");
            if (error != null)
                ExpectEqual(error.LibraryMessage, "AddPiece: no points data array in piece",
                            "missing points");
            error = Throws<GridquillException>(
                () => Files.WriteVtuFile(Out("none.vtu"), piece, (ByteOrder)2), "byte order 2");
            if (error != null)
                ExpectEqual(error.LibraryMessage, "Unknown ByteOrder", "byte order");
            error = Throws<GridquillException>(
                () => Files.WriteVtuFile(Out("none.vtu"), new Piece[0]), "no pieces");
            Expect(!File.Exists(Out("none.vtu")), "a refused write leaves no file");
        }

        var empty = Throws<GridquillException>(() => DataArray.Text(new double[0], "x"),
                                               "empty array");
        if (empty != null)
        {
            ExpectEqual(empty.Function, "createTextDataArray", "empty array function");
            ExpectEqual(empty.LibraryMessage, "createTextDataArray: Given data has zero size",
                        "empty array message");
            ExpectEqual(empty.ArrayName, "x", "empty array name");
            ExpectEqual(empty.Message,
                        "createTextDataArray: Given data has zero size (array 'x')",
                        "the message names the array");
        }
        using (var item = new PvdItem(0, 0, "a.vtu"))
        {
            string missing = Out("no/such/dir/a.pvd");
            var error = Throws<GridquillException>(
                () => Files.WritePvdFile(missing, new[] { item }), "unwritable file");
            if (error != null)
                Expect(error.LibraryMessage.StartsWith("saveXmlDocument: ", StringComparison.Ordinal)
                       && error.LibraryMessage.Contains(missing), error.LibraryMessage);
        }
        var unsupported = Throws<ArgumentException>(
            () => DataArray.Text(new decimal[] { 1 }, "money"), "decimal values");
        if (unsupported != null)
            Expect(unsupported.Message.Contains("'money'"), unsupported.Message);
        Throws<ArgumentException>(() => DataArray.Text(new[] { 1.0 }, "a\0b"), "NUL in a name");
        Throws<ArgumentException>(() => DataArray.Text(new[] { 1.0 }, "\ud800"),
                                  "lone surrogate in a name");
        Throws<ArgumentException>(() => new PvdItem(0, 0, "a\0.vtu"), "NUL in a file name");

        // Meshes are checked by the high-level library: its message, and the
        // problem of its full check, name the array and the first index.
        var refusals = new[]
        {
            new { What = "point out of range", Change = (Action<Mesh>)(m => m.Connectivity.SetValue(12L, 3)),
                  Message = "gqhlWriteVtu: piece 0, Cells, array \"connectivity\", index 3: point id 12 "
                            + "is outside 0..11 (NumberOfPoints 12); 1 id in all",
                  Rule = "point-id" },
            new { What = "short field", Change = (Action<Mesh>)(m => m.PointData.Add(new Field("short", new double[11]))),
                  Message = "gqhlWriteVtu: piece 0, PointData, array \"short\": holds 11 values; "
                            + "NumberOfPoints 12 need 12",
                  Rule = "value-count" },
            // double.NaN has its sign bit set: printed as -nan. Last in its
            // array, where VTK rejects it (inside, it reads it as written).
            new { What = "NaN in a text field", Change = (Action<Mesh>)(m => m.PointData.Add(
                      new Field("T", new[] { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, double.NaN }))),
                  Message = "gqhlWriteVtu: piece 0, PointData, array \"T\", index 11: text value -nan",
                  Rule = "not-finite" },
            new { What = "empty name", Change = (Action<Mesh>)(m => m.CellData.Add(new Field("", new[] { 1, 2 }))),
                  Message = "gqhlWriteVtu: piece 0, CellData, array \"\": array 1 of CellData has an "
                            + "empty name",
                  Rule = "empty-name" },
        };
        foreach (var refusal in refusals)
        {
            Mesh mesh = TwoHexahedra();
            refusal.Change(mesh);
            var refused = Throws<GridquillException>(() => Vtu.Write(Out("bad.vtu"), mesh, false),
                                                     refusal.What);
            if (refused == null)
                continue;
            ExpectEqual(refused.Function, "gqhlWriteVtu", refusal.What + ": function");
            Expect(refused.LibraryMessage.StartsWith(refusal.Message, StringComparison.Ordinal),
                   refusal.What + ": " + refused.LibraryMessage);
            ExpectEqual(refused.Rule, refusal.Rule, refusal.What + ": rule");
            var check = Throws<GridquillException>(() => mesh.Check(false), refusal.What + ": Check");
            if (check != null)
                ExpectEqual(check.Rule, refusal.Rule, refusal.What + ": rule of Check");
        }
        Expect(!File.Exists(Out("bad.vtu")), "refused meshes leave no file");
        ExpectEqual(TwoHexahedra().Check().Count, 0, "a sound mesh has no warnings");

        // Garbage arguments are the face's own errors, before the library.
        Throws<ArgumentOutOfRangeException>(
            () => new Field("T", new double[12], (DataAttribute)77), "role 77");
        Mesh hexahedra = TwoHexahedra();
        var reals = new Mesh(hexahedra.Points, new double[hexahedra.Connectivity.Length],
                             hexahedra.Offsets, hexahedra.Types);
        Throws<ArgumentException>(() => Vtu.Write(Out("bad.vtu"), reals), "real connectivity");
        Expect(!File.Exists(Out("bad.vtu")), "a real connectivity leaves no file");
        // A file the system will not make is an IOException, as .NET's own.
        var io = Throws<IOException>(() => Vtu.Write(Out("no/such/dir/a.vtu"), TwoHexahedra()),
                                     "a missing directory");
        if (io != null)
            Expect(io.InnerException is GridquillException
                   && io.Message.StartsWith("gqhlWriteVtu: ", StringComparison.Ordinal), io.Message);
    }

    private static void LastErrorPerThreadAndFinalizers()
    {
        var piece = new Piece();
        for (int i = 0; i < 100; ++i)
            DataArray.Text(new[] { 1.0 }, "garbage");
        Throws<GridquillException>(() => piece.SetNumberOfCells(0), "zero cells");
        // The records left to the collector are freed on the finalizer
        // thread, and another thread succeeds meanwhile: neither clears the
        // error of this one.
        var other = new Thread(() => new Piece().Dispose());
        other.Start();
        other.Join();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        ExpectEqual(Library.LastErrorMessage, "setPieceNrCells: number of cells is equal to zero",
                    "the error survives finalizers and other threads");
        piece.Dispose();
    }

    // ---------------------------------------------------------------------
    // Pinning and lifetimes

    private static IntPtr AddressOf(Array values)
    {
        GCHandle probe = GCHandle.Alloc(values, GCHandleType.Pinned);
        IntPtr address = probe.AddrOfPinnedObject();
        probe.Free();
        return address;
    }

    private static void Churn()
    {
        var garbage = new List<double[]>();
        for (int i = 0; i < 20000; ++i)
            garbage.Add(new double[8]);
        garbage.Clear();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
    }

    // Out of line, so that no stack slot of the caller holds the values.
    [MethodImpl(MethodImplOptions.NoInlining)]
    private static DataArray Borrowing(out WeakReference reference, out IntPtr address)
    {
        var values = new double[] { 0.25, 1.5, -3.0, 1e300, 5e-324 };
        reference = new WeakReference(values);
        DataArray array = DataArray.Appended(values, "pinned");
        address = AddressOf(values);
        return array;
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    private static IntPtr AddressNow(WeakReference reference)
    {
        return AddressOf((Array)reference.Target);
    }

    private static void AppendedArraysStayPinned()
    {
        WeakReference reference = PinnedWhileTheRecordLives();
        Churn();
        Expect(!reference.IsAlive, "disposing the record unpins and releases the values");
    }

    // Returns the values' weak reference once their record is disposed.
    [MethodImpl(MethodImplOptions.NoInlining)]
    private static WeakReference PinnedWhileTheRecordLives()
    {
        // A young array is moved by the first collection unless something
        // pins it: an appended record must, for as long as it lives.
        WeakReference reference;
        IntPtr before;
        DataArray array = Borrowing(out reference, out before);
        Churn();
        Expect(reference.IsAlive, "the record keeps its values alive");
        ExpectEqual(AddressNow(reference), before,
                    "the values have not moved while the record lives");

        using (var piece = StructureOf(TwoHexahedra(), true))
        {
            piece.AddPointData(DataArray.Appended(Enumerable.Range(0, 12).Select(i => i * 0.5)
                                                  .ToArray(), "half", DataAttribute.Scalars));
            Churn();
            // Written twice in one file, big-endian: VTK must read both copies.
            Files.WriteVtuFile(Out("records.vtu"), new[] { piece, piece }, ByteOrder.BigEndian);
            DataArray half = piece.PointData[0];
            half.Dispose();
            var disposed = Throws<ObjectDisposedException>(
                () => Files.WriteVtuFile(Out("disposed.vtu"), piece), "disposed array");
            if (disposed != null)
                Expect(disposed.Message.Contains("'half'"), disposed.Message);
            Expect(!File.Exists(Out("disposed.vtu")), "a piece with a disposed array is not written");
        }

        array.Dispose();
        Expect(array.Values == null && array.IsAppended, "a disposed array lets go of its values");
        return reference;
    }

    // ---------------------------------------------------------------------
    // Files for VTK (check_output.py computes the same values)

    private static Mesh TwoHexahedra()
    {
        var points = new double[12, 3];
        for (int i = 0; i < 12; ++i)
        {
            points[i, 0] = i % 3;
            points[i, 1] = i / 3 % 2;
            points[i, 2] = i / 6 + 0.125;
        }
        return Mesh.OfCells(points, new long[,] { { 0, 1, 4, 3, 6, 7, 10, 9 },
                                                  { 1, 2, 5, 4, 7, 8, 11, 10 } }, 12);
    }

    private static Piece StructureOf(Mesh mesh, bool appended)
    {
        Func<Array, string, DataArray> make = (values, name) =>
            appended ? DataArray.Appended(values, name) : DataArray.Text(values, name);
        var piece = new Piece();
        piece.SetNumberOfPoints((ulong)mesh.NumberOfPoints);
        piece.SetNumberOfCells((ulong)mesh.NumberOfCells);
        piece.SetPoints(make(mesh.Points, "points"));
        piece.SetConnectivity(make(mesh.Connectivity, "connectivity"));
        piece.SetOffsets(make(mesh.Offsets, "offsets"));
        piece.SetTypes(make(mesh.Types, "types"));
        return piece;
    }

    private static Mesh WithFields(Mesh mesh, int step)
    {
        var temperature = new double[12];
        var velocity = new float[12, 3];
        for (int i = 0; i < 12; ++i)
        {
            temperature[i] = 300.0 + 10.0 * (double)mesh.Points.GetValue(i, 0) + 0.1 * step;
            velocity[i, 0] = 1.0f;
            velocity[i, 1] = 0.5f * step;
            velocity[i, 2] = -0.25f;
        }
        mesh.PointData.Add(new Field("température", temperature, DataAttribute.Scalars));
        mesh.PointData.Add(new Field("U", velocity, DataAttribute.Vectors));
        mesh.CellData.Add(new Field("id", new[] { 100 + step, 101 + step }, DataAttribute.Scalars));
        return mesh;
    }

    private static void WriteFiles()
    {
        Vtu.Write(Out("mesh-appended.vtu"), WithFields(TwoHexahedra(), 0));
        Vtu.Write(Out("mesh-text.vtu"), WithFields(TwoHexahedra(), 0), appended: false);
        var closed = new TimeSeries(Out("series.pvd"));
        using (var series = closed)
        {
            for (int step = 0; step < 3; ++step)
                for (int part = 0; part < 2; ++part)
                {
                    Mesh mesh = WithFields(TwoHexahedra(), step);
                    for (int i = 0; i < 12; ++i)
                        mesh.Points.SetValue((double)mesh.Points.GetValue(i, 0) + 2 * part, i, 0);
                    series.Write(0.25f * step, mesh, part);
                }
            ExpectEqual(series.Entries.Count, 6, "series entries");
            // A solver stuck on one time fails loudly once repeats are refused.
            series.RefuseRepeats = true;
            bool refused = false;
            try
            {
                series.Write(0.5, WithFields(TwoHexahedra(), 2), 1);
            }
            catch (GridquillException e)
            {
                refused = e.Message.Contains("a repeat of time");
            }
            Expect(refused, "a repeated (time, part) is refused");
            // A refused mesh carries its problem, read from the series; the
            // refused repeat above is no refusal of a mesh.
            GridquillException badMesh = null;
            try
            {
                // Eight points per cell, read as tetrahedra of four.
                series.Write(1.0, Mesh.OfCells(TwoHexahedra().Points, new long[,] {
                    { 0, 1, 4, 3, 6, 7, 10, 9 }, { 1, 2, 5, 4, 7, 8, 11, 10 } }, 10), 0);
            }
            catch (GridquillException e)
            {
                badMesh = e;
            }
            Expect(badMesh != null && badMesh.Problem != null && badMesh.Problem.Refuses
                   && badMesh.Rule == "node-count",
                   "a refused step's problem: " + (badMesh == null ? "none" : badMesh.Message));
        }
        ExpectEqual(closed.Entries.Count, 6, "series entries after Dispose");
        string pvd = File.ReadAllText(Out("series.pvd"), Encoding.UTF8);
        Expect(pvd.Contains("<DataSet timestep=\"0.500000\" part=\"1\" file=\"series-0002-1.vtu\"/>"),
               "series.pvd lists the last step: " + pvd);
    }

    // The names the libraries are loaded by: .NET's resolver (NativeLoader)
    // and Mono's dllmap (the .config beside this program, a copy of
    // Gridquill.dll.config) give each DllImport name the same files.
    private static void NativeLibraryNames()
    {
        string[] libraries = { NativeMethods.Library, HighLevelMethods.Library };
        ExpectEqual(string.Join(" ", libraries), "gridquill gridquill_hl", "DllImport names");
        var table = new[]
        {
            new { Library = "gridquill", Windows = false, Names = "libgridquill.so.0 libgridquill.0.dylib" },
            new { Library = "gridquill_hl", Windows = false,
                  Names = "libgridquill_hl.so.0 libgridquill_hl.0.dylib" },
            new { Library = "gridquill", Windows = true, Names = "" },
            new { Library = "gridquill_hl", Windows = true, Names = "" },
            new { Library = "libgridquill", Windows = false, Names = "" },
            new { Library = "c", Windows = false, Names = "" },
        };
        foreach (var row in table)
            ExpectEqual(string.Join(" ", NativeLoader.RuntimeNames(row.Library, row.Windows)), row.Names,
                        "names tried for " + row.Library + (row.Windows ? " on Windows" : ""));

        string config = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "BindingTest.exe.config");
        var maps = System.Xml.Linq.XDocument.Load(config).Root.Elements("dllmap")
            .Select(map => (string)map.Attribute("dll") + " " + (string)map.Attribute("os") + " "
                           + (string)map.Attribute("target"));
        var want = libraries.SelectMany(library => new[]
        {
            library + " linux " + NativeLoader.RuntimeNames(library, false)[0],
            library + " osx " + NativeLoader.RuntimeNames(library, false)[1],
        });
        ExpectEqual(string.Join("; ", maps.OrderBy(m => m, StringComparer.Ordinal)),
                    string.Join("; ", want.OrderBy(m => m, StringComparer.Ordinal)),
                    "dllmap entries against the resolver's names");

        // Registered where the runtime has NativeLibrary (.NET), skipped
        // without an exception where it has not (Mono); the same answer again.
        bool expected = Type.GetType("System.Runtime.InteropServices.NativeLibrary") != null;
        ExpectEqual(NativeLoader.Register(), expected, "resolver registered");
        ExpectEqual(NativeLoader.Register(), expected, "resolver registered, asked again");
    }

    private static void SeriesRules()
    {
        string pvd = Out("rules.pvd");
        using (var series = new TimeSeries(pvd))
        {
            Mesh first = WithFields(TwoHexahedra(), 0), second = WithFields(TwoHexahedra(), 1);
            ExpectEqual(series.Write(1e5, first), Out("rules-0000-0.vtu"), "step file");
            ExpectEqual(series.Write(1e5, second), Out("rules-0000-0.vtu"), "the same step again");
            var collided = Throws<GridquillException>(() => series.Write(1e5 + 0.001, first),
                                                      "a time that is the same float");
            if (collided != null)
                Expect(collided.LibraryMessage.Contains("100000"), collided.LibraryMessage);
            series.Add(2e5, "other.vtu", 3);
            ExpectEqual(string.Join(";", series.Entries.Select(e => e.Time + " " + e.Part + " " + e.File)),
                        "100000 0 rules-0000-0.vtu;200000 3 other.vtu", "entries");
        }
        Expect(File.ReadAllText(Out("rules.pvd")).Contains(
                   "<DataSet timestep=\"200000.000000\" part=\"3\" file=\"other.vtu\"/>"),
               "the .pvd is complete after Dispose");
        Expect(!File.Exists(Out("rules-0001-0.vtu")), "the refused step wrote nothing");
        // A restart at the second time keeps the first.
        using (TimeSeries resumed = TimeSeries.Resume(pvd, 2e5))
            ExpectEqual(resumed.Entries.Count, 1, "entries kept by the restart");
    }

    private static int Main(string[] arguments)
    {
        if (arguments.Length != 2)
        {
            Console.Error.WriteLine("usage: BindingTest.exe <gridquill.h> <output directory>");
            return 2;
        }
        output = arguments[1];
        Directory.CreateDirectory(output);
        foreach (string pattern in new[] { "*.vtu", "*.pvd" })
            foreach (string stale in Directory.GetFiles(output, pattern))
                File.Delete(stale);
        var steps = new List<KeyValuePair<string, Action>>
        {
            new KeyValuePair<string, Action>("declarations", () => Declarations(arguments[0])),
            new KeyValuePair<string, Action>("one-byte results and out-parameters",
                                             OneByteResultsAndOutParameters),
            new KeyValuePair<string, Action>("errors", Errors),
            new KeyValuePair<string, Action>("last error per thread", LastErrorPerThreadAndFinalizers),
            new KeyValuePair<string, Action>("appended arrays stay pinned", AppendedArraysStayPinned),
            new KeyValuePair<string, Action>("files", WriteFiles),
            new KeyValuePair<string, Action>("time series rules", SeriesRules),
            new KeyValuePair<string, Action>("native library names", NativeLibraryNames),
        };
        return Run(steps);
    }
}
