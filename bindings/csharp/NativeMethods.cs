// SPDX-License-Identifier: BSD-3-Clause
// The 19 C functions of gridquill, and the functions of the high-level
// library libgridquill_hl (gridquill_hl.h) that the binding uses, as P/Invoke
// declarations.
//
// Every function returns a one-byte C bool: without MarshalAs(I1) the
// marshaller would read a four-byte Win32 BOOL, and the three bytes above
// the result are whatever the register held. Names and file names are
// NUL-terminated byte strings made by NativeText, never marshalled from
// string, so that their encoding is the binding's choice and not the
// runtime's. Records are SafeHandles: the marshaller keeps a handle from
// being released while a call uses it.
using System;
using System.Runtime.InteropServices;

namespace Gridquill
{
    internal static class NativeMethods
    {
        // "gridquill" is libgridquill.so (or gridquill.dll on Windows); under
        // Mono, Gridquill.dll.config maps it to the SONAME libgridquill.so.0.
        internal const string Library = "gridquill";

        // .NET runs this before the first call here resolves its library.
        static NativeMethods()
        {
            NativeLoader.Register();
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool getLastErrorMessage(out IntPtr message);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool hasErrorOccurred();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool createPiece(out PieceHandle piece);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool deletePiece(IntPtr piece);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool setPieceNrPoints(PieceHandle piece, ulong nrPoints);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool setPieceNrCells(PieceHandle piece, ulong nrCells);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool setPiecePointDataArray(PieceHandle piece, DataArrayHandle dataArray);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool setPieceCellsConnectivityDataArray(PieceHandle piece,
                                                                       DataArrayHandle dataArray);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool setPieceCellsOffsetDataArray(PieceHandle piece,
                                                                 DataArrayHandle dataArray);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool setPieceCellsTypesDataArray(PieceHandle piece,
                                                                DataArrayHandle dataArray);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool addPiecePointResultDataArray(PieceHandle piece,
                                                                 DataArrayHandle dataArray);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool addPieceCellResultDataArray(PieceHandle piece,
                                                                DataArrayHandle dataArray);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool createPvdItem(float timestep, int part, byte[] fileName,
                                                  out PvdItemHandle item);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool deletePvdItem(IntPtr item);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool deleteDataArray(IntPtr dataArray);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool createTextDataArray(IntPtr data, ulong size, byte[] name,
                                                        int type, int attribute,
                                                        int numberOfComponents,
                                                        out DataArrayHandle result);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool createAppendedDataArray(IntPtr data, ulong size, byte[] name,
                                                            int type, int attribute,
                                                            int numberOfComponents,
                                                            out DataArrayHandle result);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool writeVtuFile(IntPtr[] pieces, ulong pieceCount,
                                                 uint byteOrder, byte[] fileName);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool writePvdFile(IntPtr[] items, ulong itemCount,
                                                 uint byteOrder, byte[] fileName);
    }

    // The structures of gridquill_hl.h, field for field: sequential, with
    // the C types' sizes (a C bool result is one byte, a pointer is IntPtr).
    [StructLayout(LayoutKind.Sequential)]
    internal struct GqhlArray
    {
        public IntPtr Data;
        public ulong Size;
        public int Type;
        public int Components;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GqhlField
    {
        public IntPtr Name;
        public GqhlArray Values;
        public int Attribute;
        public int Reserved;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GqhlMesh
    {
        public ulong NrPoints;
        public ulong NrCells;
        public GqhlArray Points;
        public GqhlArray Connectivity;
        public GqhlArray Offsets;
        public GqhlArray Types;
        public IntPtr PointFields;
        public ulong NrPointFields;
        public IntPtr CellFields;
        public ulong NrCellFields;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GqhlWriteOptions
    {
        public int Format;
        public uint ByteOrder;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GqhlProblem
    {
        public int Severity;
        public int Refuses;
        public IntPtr Rule;
        public ulong Piece;
        public IntPtr Section;
        public IntPtr Array;
        public ulong Index;
        public IntPtr Message;
        public IntPtr Description;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GqhlCellType
    {
        public uint VtkType;
        public int Nodes;
        public IntPtr Name;
        public IntPtr MeshioName;
        public IntPtr MeshioOrder;
    }

    internal static class HighLevelMethods
    {
        // "gridquill_hl" is libgridquill_hl.so (gridquill_hl.dll); under Mono,
        // Gridquill.dll.config maps it to the SONAME libgridquill_hl.so.0.
        internal const string Library = "gridquill_hl";

        // The core first (and with it NativeLoader's resolver): .NET runs
        // this before the first call here resolves gridquill_hl, and
        // libgridquill_hl's reference to libgridquill.so.0 then finds the
        // core loaded, by SONAME, instead of loading a second copy from
        // another file where the core sits under two names (the NuGet
        // package's runtimes/linux-x64/native: libgridquill.so, the name .NET
        // probes for, and libgridquill.so.0). A second copy would keep its own
        // last error, apart from the one the binding reads.
        static HighLevelMethods()
        {
            NativeMethods.hasErrorOccurred();
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlGetLastErrorMessage(out IntPtr message);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlCheck([In] GqhlMesh[] meshes, ulong nrMeshes,
                                              ref GqhlWriteOptions options, out IntPtr report);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void gqhlReportFree(IntPtr report);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong gqhlReportSize(IntPtr report);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlReportProblem(IntPtr report, ulong i, out GqhlProblem problem);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlWriteVtu(byte[] fileName, [In] GqhlMesh[] meshes,
                                                 ulong nrMeshes, ref GqhlWriteOptions options);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlCheckForWrite([In] GqhlMesh[] meshes, ulong nrMeshes,
                                                      ref GqhlWriteOptions options);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesCreate(byte[] pvdPath, ref GqhlWriteOptions options,
                                                     out SeriesHandle series);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesResume(byte[] pvdPath, double restartTime,
                                                     ref GqhlWriteOptions options,
                                                     out SeriesHandle series);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesSetRewriteInterval(SeriesHandle series, double seconds);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesSetRepeats(SeriesHandle series, int policy);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesWrite(SeriesHandle series, double time,
                                                    [In] GqhlMesh[] meshes, [In] int[] parts,
                                                    ulong nrMeshes);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesAdd(SeriesHandle series, double time, int part,
                                                  byte[] fileName);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesStepFileName(SeriesHandle series, double time,
                                                           int part, byte[] buffer, ulong size,
                                                           out ulong length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesFlush(SeriesHandle series);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong gqhlSeriesSize(SeriesHandle series);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesEntry(SeriesHandle series, ulong i, out double time,
                                                    out int part, out IntPtr file);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr gqhlSeriesErrorMessage(SeriesHandle series);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesClose(IntPtr series);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong gqhlCellTypeCount();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlCellTypeAt(ulong i, out GqhlCellType info);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlCellType(uint vtkType, out GqhlCellType info);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlGetLastRefusal(out GqhlProblem problem);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlCheckName(byte[] name);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int gqhlGetLastErrorKind();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSetThreads(int scope, uint threads, out uint previous);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool gqhlSeriesGetLastRefusal(SeriesHandle series,
                                                             out GqhlProblem problem);
    }

    /// <summary>The numbers of gridquill_hl.h that are no enumeration here.</summary>
    internal static class HighLevelNumbers
    {
        internal const int GQHL_FORMAT_APPENDED = 0;
        internal const int GQHL_FORMAT_TEXT = 1;
        internal const int GQHL_SEVERITY_WARNING = 0;
        internal const int GQHL_SEVERITY_ERROR = 1;
        internal const ulong GQHL_NONE = ulong.MaxValue;
        internal const int GQHL_ERROR_NONE = 0;
        internal const int GQHL_ERROR_CALL = 1;
        internal const int GQHL_ERROR_REFUSAL = 2;
        internal const int GQHL_ERROR_FILE = 3;
        internal const int GQHL_ERROR_MEMORY = 4;
        internal const int GQHL_THREADS_PROCESS = 0;
        internal const int GQHL_THREADS_THREAD_DEFAULT = 1;
        internal const int GQHL_REPEATS_REPLACE = 0;
        internal const int GQHL_REPEATS_REFUSED = 1;
    }
}
