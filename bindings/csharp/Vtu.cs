// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;

namespace Gridquill
{
    /// <summary>A whole unstructured-grid file in one call.</summary>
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
            mesh.Check();
            var records = new List<IDisposable>();
            try
            {
                Func<Array, string, DataAttribute, int?, DataArray> make = (values, name, role, c) =>
                {
                    DataArray array = appended ? DataArray.Appended(values, name, role, c)
                                               : DataArray.Text(values, name, role, c);
                    records.Add(array);
                    return array;
                };
                var piece = new Piece();
                records.Add(piece);
                piece.SetNumberOfPoints((ulong)mesh.NumberOfPoints);
                piece.SetNumberOfCells((ulong)mesh.NumberOfCells);
                piece.SetPoints(make(mesh.Points, "points", DataAttribute.None, 3));
                piece.SetConnectivity(make(mesh.Connectivity, "connectivity", DataAttribute.None, 1));
                piece.SetOffsets(make(mesh.Offsets, "offsets", DataAttribute.None, 1));
                piece.SetTypes(make(mesh.Types, "types", DataAttribute.None, 1));
                foreach (Field field in mesh.PointData)
                    piece.AddPointData(make(field.Values, field.Name, field.Attribute,
                                            field.Components));
                foreach (Field field in mesh.CellData)
                    piece.AddCellData(make(field.Values, field.Name, field.Attribute,
                                           field.Components));
                Files.WriteVtuFile(path, piece, byteOrder);
            }
            finally
            {
                for (int i = records.Count - 1; i >= 0; --i)
                    records[i].Dispose();
            }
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
