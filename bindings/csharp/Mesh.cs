// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;

namespace Gridquill
{
    /// <summary>A result array of a mesh: a name, values with one row per point
    /// or cell (double[n] or double[n, 3]; or a flat array with Components
    /// given) and a role.</summary>
    public sealed class Field
    {
        public Field(string name, Array values, DataAttribute attribute = DataAttribute.None,
                     int? components = null)
        {
            if (values == null)
                throw new ArgumentNullException("values", "values of field '" + name + "'");
            if (!Enum.IsDefined(typeof(DataAttribute), attribute))
                throw new ArgumentOutOfRangeException("attribute", (int)attribute,
                                                      "field '" + name + "': no DataAttribute");
            Name = name;
            Values = values;
            Attribute = attribute;
            Components = components ?? DataArray.ComponentsOf(values);
        }

        public string Name { get; private set; }
        public Array Values { get; private set; }
        public DataAttribute Attribute { get; private set; }
        public int Components { get; private set; }
    }

    /// <summary>One piece's worth of mesh: points (double[n, 3] or float[n, 3],
    /// or a flat array of 3n values), the cells as the file holds them
    /// (connectivity of 0-based point numbers, offsets to the end of each
    /// cell, VTK cell types) and its point and cell data. Counts, ranges and
    /// names are checked by the high-level library (Check, Vtu.Write).</summary>
    public sealed class Mesh
    {
        public Mesh(Array points, Array connectivity, Array offsets, byte[] types)
        {
            Points = points;
            Connectivity = connectivity;
            Offsets = offsets;
            Types = types;
            PointData = new List<Field>();
            CellData = new List<Field>();
        }

        /// <summary>A mesh of one kind of cell: one row of point numbers per cell.</summary>
        public static Mesh OfCells(Array points, long[,] cells, byte cellType)
        {
            if (cells == null)
                throw new ArgumentNullException("cells");
            int count = cells.GetLength(0), width = cells.GetLength(1);
            var connectivity = new long[cells.Length];
            Buffer.BlockCopy(cells, 0, connectivity, 0, cells.Length * sizeof(long));
            var offsets = new long[count];
            var types = new byte[count];
            for (int i = 0; i < count; ++i)
            {
                offsets[i] = (long)width * (i + 1);
                types[i] = cellType;
            }
            return new Mesh(points, connectivity, offsets, types);
        }

        public Array Points { get; private set; }
        public Array Connectivity { get; private set; }
        public Array Offsets { get; private set; }
        public byte[] Types { get; private set; }
        public List<Field> PointData { get; private set; }
        public List<Field> CellData { get; private set; }

        /// <summary>The rows of Points ([n, 3]), or a third of its values.</summary>
        public long NumberOfPoints
        {
            get
            {
                if (Points == null)
                    return 0;
                return Points.Rank == 2 ? Points.GetLength(0) : Points.LongLength / 3;
            }
        }

        /// <summary>The values of Offsets, one per cell: every face counts the
        /// cells by their offsets (gridquill_hl.h, GqhlMesh).</summary>
        public long NumberOfCells { get { return Offsets == null ? 0 : Offsets.LongLength; } }

        /// <summary>Checks the mesh against the high-level library's full
        /// rules: throws GridquillException for the first error (naming the
        /// array and the index, with its Problem) and returns the warnings.</summary>
        public IList<Problem> Check(bool appended = true,
                                    ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            var warnings = new List<Problem>();
            foreach (Problem problem in Problems(appended, byteOrder))
            {
                if (problem.IsError)
                    throw new GridquillException("gqhlCheck", problem.Description, null, problem);
                warnings.Add(problem);
            }
            return warnings.AsReadOnly();
        }

        /// <summary>Every problem the full rules find, errors and warnings, in
        /// the order found; nothing is written.</summary>
        public IList<Problem> Problems(bool appended = true,
                                       ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            return HighLevel.Check(new[] { this }, appended, byteOrder).AsReadOnly();
        }
    }
}
