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
            Name = name;
            Values = values;
            Attribute = attribute;
            Components = components ?? DataArray.ComponentsOf(values);
        }

        public string Name { get; private set; }
        public Array Values { get; private set; }
        public DataAttribute Attribute { get; private set; }
        public int Components { get; private set; }

        internal long Tuples
        {
            get { return Components > 0 ? Values.LongLength / Components : Values.LongLength; }
        }
    }

    /// <summary>One piece's worth of mesh: points (double[n, 3] or float[n, 3]),
    /// the cells as the file holds them (connectivity of 0-based point
    /// numbers, offsets to the end of each cell, VTK cell types) and its
    /// point and cell data.</summary>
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

        public long NumberOfPoints { get { return Points.LongLength / 3; } }
        public long NumberOfCells { get { return Types.LongLength; } }

        /// <summary>Throws ArgumentException naming the array that does not fit.</summary>
        public void Check()
        {
            if (Points == null || Connectivity == null || Offsets == null || Types == null)
                throw new ArgumentNullException("a mesh needs points, connectivity, offsets "
                                                + "and types");
            bool matrix = Points.Rank == 2 && Points.GetLength(1) == 3;
            if (!(matrix || (Points.Rank == 1 && Points.Length % 3 == 0)) || Points.Length == 0)
                throw new ArgumentException("points must be [n, 3] (or 3n values) with n > 0");
            if (!(Points is double[,] || Points is float[,] || Points is double[]
                  || Points is float[]))
                throw new ArgumentException("points must hold double or float values");
            if (!(Connectivity is long[] || Connectivity is int[]))
                throw new ArgumentException("connectivity must be long[] or int[]");
            if (!(Offsets is long[] || Offsets is int[]))
                throw new ArgumentException("offsets must be long[] or int[]");
            if (Types.Length == 0)
                throw new ArgumentException("types: a piece needs at least one cell");
            if (Offsets.Length != Types.Length)
                throw new ArgumentException(string.Format(
                    "offsets has {0} entries for {1} cell types", Offsets.Length, Types.Length));
            long[] offsets = AsLongs(Offsets);
            long previous = 0;
            for (int i = 0; i < offsets.Length; ++i)
            {
                if (offsets[i] < previous)
                    throw new ArgumentException("offsets must not fall (offsets[" + i + "])");
                previous = offsets[i];
            }
            if (previous != Connectivity.LongLength)
                throw new ArgumentException(string.Format(
                    "offsets end at {0}, connectivity has {1} entries", previous,
                    Connectivity.LongLength));
            long[] connectivity = AsLongs(Connectivity);
            long points = NumberOfPoints;
            for (int i = 0; i < connectivity.Length; ++i)
            {
                if (connectivity[i] < 0 || connectivity[i] >= points)
                    throw new ArgumentException(string.Format(
                        "connectivity[{0}] = {1} is outside the points 0..{2}", i,
                        connectivity[i], points - 1));
            }
            CheckFields(PointData, NumberOfPoints, "point data");
            CheckFields(CellData, NumberOfCells, "cell data");
        }

        private static long[] AsLongs(Array values)
        {
            var longs = values as long[];
            if (longs != null)
                return longs;
            var ints = (int[])values;
            longs = new long[ints.Length];
            for (int i = 0; i < ints.Length; ++i)
                longs[i] = ints[i];
            return longs;
        }

        private static void CheckFields(List<Field> fields, long count, string where)
        {
            foreach (Field field in fields)
            {
                if (field.Values.Length == 0 || field.Tuples != count
                    || field.Values.LongLength % Math.Max(field.Components, 1) != 0)
                    throw new ArgumentException(string.Format(
                        "{0} '{1}' has {2} values of {3} components; expected {4} tuples",
                        where, field.Name, field.Values.LongLength, field.Components, count));
            }
        }
    }
}
