// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Gridquill
{
    /// <summary>The two writers, one to one with writeVtuFile and writePvdFile.</summary>
    public static class Files
    {
        /// <summary>Writes an unstructured-grid file holding the pieces in order.</summary>
        public static void WriteVtuFile(string path, IList<Piece> pieces,
                                        ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            if (pieces == null)
                throw new ArgumentNullException("pieces");
            var held = new List<SafeHandle>();
            foreach (Piece piece in pieces)
            {
                if (piece == null)
                    throw new ArgumentNullException("pieces", "a piece is null");
                if (piece.IsDisposed)
                    throw new ObjectDisposedException("Piece");
                held.Add(piece.Record);
                foreach (DataArray array in piece.Arrays)
                {
                    if (array.IsDisposed)
                        throw new ObjectDisposedException("DataArray '" + array.Name + "'",
                            "the piece refers to a disposed array");
                    held.Add(array.Record);
                }
            }
            byte[] name = NativeText.Encode(path, "file name");
            Write(held, pieces.Count, handles => NativeMethods.writeVtuFile(
                handles, (ulong)handles.Length, (uint)byteOrder, name), "writeVtuFile");
        }

        public static void WriteVtuFile(string path, Piece piece,
                                        ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            WriteVtuFile(path, new[] { piece }, byteOrder);
        }

        /// <summary>Writes a collection file listing the items in order.</summary>
        public static void WritePvdFile(string path, IList<PvdItem> items,
                                        ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            if (items == null)
                throw new ArgumentNullException("items");
            var held = new List<SafeHandle>();
            foreach (PvdItem item in items)
            {
                if (item == null)
                    throw new ArgumentNullException("items", "an item is null");
                if (item.IsDisposed)
                    throw new ObjectDisposedException("PvdItem '" + item.File + "'");
                held.Add(item.Record);
            }
            byte[] name = NativeText.Encode(path, "file name");
            Write(held, items.Count, handles => NativeMethods.writePvdFile(
                handles, (ulong)handles.Length, (uint)byteOrder, name), "writePvdFile");
        }

        // The first count handles are the records passed; all of them, the
        // arrays of the pieces included, are kept from being released (by a
        // Dispose on another thread or a finalizer) until the write returns.
        private static void Write(List<SafeHandle> held, int count, Func<IntPtr[], bool> write,
                                  string function)
        {
            var added = new List<SafeHandle>(held.Count);
            var handles = new IntPtr[count];
            try
            {
                int passed = 0;
                foreach (SafeHandle handle in held)
                {
                    bool success = false;
                    handle.DangerousAddRef(ref success);
                    added.Add(handle);
                    if (handle is PieceHandle || handle is PvdItemHandle)
                        handles[passed++] = handle.DangerousGetHandle();
                }
                Library.Check(write(handles), function);
            }
            finally
            {
                foreach (SafeHandle handle in added)
                    handle.DangerousRelease();
            }
        }
    }
}
