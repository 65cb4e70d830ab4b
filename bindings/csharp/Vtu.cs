// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;

namespace Gridquill
{
    /// <summary>A whole unstructured-grid file in one call, through the
    /// high-level library: a mesh that readers would crash on or misread is
    /// refused (GridquillException naming the array and the first index, and
    /// <see cref="GridquillException.Problem"/>) before anything is written.</summary>
    public static class Vtu
    {
        /// <summary>Writes the mesh as one piece. appended: raw arrays, every
        /// bit kept, written straight from the managed arrays (pinned for the
        /// call); otherwise text with six decimals.</summary>
        public static void Write(string path, Mesh mesh, bool appended = true,
                                 ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            HighLevel.WriteVtu(path, new[] { mesh }, appended, byteOrder);
        }

        /// <summary>Writes one file of several pieces, one per mesh in order.</summary>
        public static void Write(string path, IList<Mesh> pieces, bool appended = true,
                                 ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            HighLevel.WriteVtu(path, pieces, appended, byteOrder);
        }

        /// <summary>Every problem the library's full rules find in the pieces,
        /// as one file written with these options would hold them.</summary>
        public static IList<Problem> Check(IList<Mesh> pieces, bool appended = true,
                                           ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            return HighLevel.Check(pieces, appended, byteOrder).AsReadOnly();
        }
    }

    /// <summary>An entry of a collection file.</summary>
    public struct PvdEntry
    {
        public PvdEntry(float time, int part, string file) : this()
        {
            Time = time;
            Part = part;
            File = file;
        }

        public float Time { get; private set; }
        public int Part { get; private set; }
        public string File { get; private set; }
    }

    /// <summary>A whole collection file in one call.</summary>
    public static class Pvd
    {
        public static void Write(string path, IEnumerable<PvdEntry> entries,
                                 ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            var items = new List<PvdItem>();
            try
            {
                foreach (PvdEntry entry in entries)
                    items.Add(new PvdItem(entry.Time, entry.Part, entry.File));
                Files.WritePvdFile(path, items, byteOrder);
            }
            finally
            {
                foreach (PvdItem item in items)
                    item.Dispose();
            }
        }
    }
}
