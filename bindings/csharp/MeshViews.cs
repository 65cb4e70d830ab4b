// SPDX-License-Identifier: BSD-3-Clause
// Meshes as the high-level library's views (GqhlMesh): every managed array
// is pinned, not copied, for as long as the views live, which is the length
// of one call; the field tables and names live in unmanaged memory freed
// with them.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Gridquill
{
    internal sealed class MeshViews : IDisposable
    {
        private readonly List<GCHandle> pins = new List<GCHandle>();
        private readonly List<IntPtr> blocks = new List<IntPtr>();

        internal MeshViews(IList<Mesh> meshes)
        {
            if (meshes == null)
                throw new ArgumentNullException("meshes");
            Meshes = new GqhlMesh[meshes.Count];
            try
            {
                for (int i = 0; i < meshes.Count; ++i)
                {
                    if (meshes[i] == null)
                        throw new ArgumentNullException("meshes", "mesh " + i + " is null");
                    Meshes[i] = View(meshes[i]);
                }
            }
            catch
            {
                Dispose();
                throw;
            }
        }

        internal GqhlMesh[] Meshes { get; private set; }

        private GqhlMesh View(Mesh mesh)
        {
            var view = new GqhlMesh
            {
                NrPoints = (ulong)mesh.NumberOfPoints,
                NrCells = (ulong)mesh.NumberOfCells,
                Points = Array(mesh.Points, "points", mesh.Points != null && mesh.Points.Rank == 2
                                                      ? mesh.Points.GetLength(1) : 0),
                Connectivity = CellArray(mesh.Connectivity, "connectivity"),
                Offsets = CellArray(mesh.Offsets, "offsets"),
                Types = CellArray(mesh.Types, "types"),
            };
            view.PointFields = Fields(mesh.PointData, out view.NrPointFields);
            view.CellFields = Fields(mesh.CellData, out view.NrCellFields);
            return view;
        }

        // Point ids, ends and cell types are whole numbers: a real array
        // there is a mistake of the host's, not values to convert.
        private GqhlArray CellArray(Array values, string name)
        {
            if (values != null)
            {
                Type element = values.GetType().GetElementType();
                if (element == typeof(float) || element == typeof(double))
                    throw new ArgumentException("the " + name + " must be an array of integers, not "
                                                + element.Name, name);
            }
            return Array(values, name, 0);
        }

        // components 0 is the library's default: 3 for points, 1 otherwise.
        private GqhlArray Array(Array values, string name, int components)
        {
            if (values == null)
                throw new ArgumentNullException(name, "a mesh needs " + name);
            DataType type;
            try
            {
                type = DataArray.DataTypeOf(values.GetType().GetElementType());
            }
            catch (ArgumentException error)
            {
                throw new ArgumentException(error.Message + " (array '" + name + "')", name);
            }
            GCHandle pin = GCHandle.Alloc(values, GCHandleType.Pinned);
            pins.Add(pin);
            return new GqhlArray
            {
                Data = values.LongLength == 0 ? IntPtr.Zero : pin.AddrOfPinnedObject(),
                Size = (ulong)values.LongLength,
                Type = (int)type,
                Components = components,
            };
        }

        private IntPtr Fields(List<Field> fields, out ulong count)
        {
            count = (ulong)fields.Count;
            if (fields.Count == 0)
                return IntPtr.Zero;
            int size = Marshal.SizeOf(typeof(GqhlField));
            IntPtr table = Marshal.AllocHGlobal(size * fields.Count);
            blocks.Add(table);
            for (int i = 0; i < fields.Count; ++i)
            {
                Field field = fields[i];
                byte[] name = NativeText.Encode(field.Name, "array name");
                GCHandle pin = GCHandle.Alloc(name, GCHandleType.Pinned);
                pins.Add(pin);
                var view = new GqhlField
                {
                    Name = pin.AddrOfPinnedObject(),
                    Values = Array(field.Values, field.Name, field.Components),
                    Attribute = (int)field.Attribute,
                };
                Marshal.StructureToPtr(view, new IntPtr(table.ToInt64() + (long)size * i), false);
            }
            return table;
        }

        public void Dispose()
        {
            foreach (GCHandle pin in pins)
                pin.Free();
            pins.Clear();
            foreach (IntPtr block in blocks)
                Marshal.FreeHGlobal(block);
            blocks.Clear();
        }
    }

    /// <summary>One problem the library's rules found in a mesh.</summary>
    public sealed class Problem
    {
        internal Problem(GqhlProblem p)
        {
            IsError = p.Severity == HighLevelNumbers.GQHL_SEVERITY_ERROR;
            Refuses = p.Refuses != 0;
            Rule = NativeText.Decode(p.Rule);
            Piece = p.Piece == HighLevelNumbers.GQHL_NONE ? (long?)null : (long)p.Piece;
            Section = NativeText.Decode(p.Section);
            Array = NativeText.Decode(p.Array);
            Index = p.Index == HighLevelNumbers.GQHL_NONE ? (long?)null : (long)p.Index;
            Message = NativeText.Decode(p.Message);
            Description = NativeText.Decode(p.Description);
        }

        /// <summary>Error: readers fail or misread; otherwise a warning.</summary>
        public bool IsError { get; private set; }
        /// <summary>Vtu.Write refuses a mesh with this problem: every error and
        /// a few warnings (role-components).</summary>
        public bool Refuses { get; private set; }
        /// <summary>The rule's identifier, as gridquill-check prints it.</summary>
        public string Rule { get; private set; }
        public long? Piece { get; private set; }
        /// <summary>"Points", "Cells", "PointData", "CellData" or "".</summary>
        public string Section { get; private set; }
        /// <summary>The array's name as the file holds it, or "".</summary>
        public string Array { get; private set; }
        /// <summary>The first value, tuple or cell at fault, if any.</summary>
        public long? Index { get; private set; }
        public string Message { get; private set; }
        /// <summary>Place and message in one line.</summary>
        public string Description { get; private set; }

        public override string ToString()
        {
            return Description;
        }
    }

    /// <summary>Calls of the high-level library without a handle.</summary>
    internal static class HighLevel
    {
        internal static string LastErrorMessage
        {
            get
            {
                IntPtr message;
                return HighLevelMethods.gqhlGetLastErrorMessage(out message)
                    ? NativeText.Decode(message) : null;
            }
        }

        internal static GqhlWriteOptions Options(bool appended, ByteOrder byteOrder)
        {
            return new GqhlWriteOptions
            {
                Format = appended ? HighLevelNumbers.GQHL_FORMAT_APPENDED
                                  : HighLevelNumbers.GQHL_FORMAT_TEXT,
                ByteOrder = (uint)byteOrder,
            };
        }

        internal static List<Problem> Check(IList<Mesh> meshes, bool appended, ByteOrder byteOrder)
        {
            using (var views = new MeshViews(meshes))
                return Check(views, Options(appended, byteOrder));
        }

        internal static List<Problem> Check(MeshViews views, GqhlWriteOptions options)
        {
            IntPtr report;
            if (!HighLevelMethods.gqhlCheck(views.Meshes, (ulong)views.Meshes.Length, ref options,
                                            out report))
                throw new GridquillException("gqhlCheck", LastErrorMessage ?? "no message");
            try
            {
                var problems = new List<Problem>();
                ulong size = HighLevelMethods.gqhlReportSize(report);
                for (ulong i = 0; i < size; ++i)
                {
                    GqhlProblem problem;
                    if (HighLevelMethods.gqhlReportProblem(report, i, out problem))
                        problems.Add(new Problem(problem));
                }
                return problems;
            }
            finally
            {
                HighLevelMethods.gqhlReportFree(report);
            }
        }

        // The exception of a failed write, of the kind the library gives the
        // failure: GridquillException with the problem that refused the mesh
        // (null when the failure is no refusal), or, for the file, an
        // IOException around it, as .NET's own writes throw.
        internal static Exception Failure(string function)
        {
            int kind = HighLevelMethods.gqhlGetLastErrorKind();
            GqhlProblem refusal;
            Problem problem = kind == HighLevelNumbers.GQHL_ERROR_REFUSAL
                && HighLevelMethods.gqhlGetLastRefusal(out refusal) ? new Problem(refusal) : null;
            var error = new GridquillException(function, LastErrorMessage ?? "no message was recorded",
                                               null, problem);
            if (kind == HighLevelNumbers.GQHL_ERROR_FILE)
                return new System.IO.IOException(error.LibraryMessage, error);
            return error;
        }

        // A failed series step, with the problem that refused its mesh as
        // the series holds it (null when the failure is no refusal).
        internal static GridquillException StepFailure(string function, string message,
                                                       SeriesHandle series)
        {
            GqhlProblem refusal;
            Problem problem = HighLevelMethods.gqhlSeriesGetLastRefusal(series, out refusal)
                ? new Problem(refusal) : null;
            return new GridquillException(function, message, null, problem);
        }

        internal static void WriteVtu(string path, IList<Mesh> meshes, bool appended,
                                      ByteOrder byteOrder)
        {
            byte[] name = NativeText.Encode(path, "file name");
            GqhlWriteOptions options = Options(appended, byteOrder);
            using (var views = new MeshViews(meshes))
            {
                if (!HighLevelMethods.gqhlWriteVtu(name, views.Meshes, (ulong)views.Meshes.Length,
                                                   ref options))
                    throw Failure("gqhlWriteVtu");
            }
        }
    }
}
