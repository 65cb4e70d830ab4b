// SPDX-License-Identifier: BSD-3-Clause
// The 19 C functions of gridquill as P/Invoke declarations.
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
}
