// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Gridquill
{
    /// <summary>A named array of numbers: converted to text at once
    /// (<see cref="Text"/>) or borrowed for raw output (<see cref="Appended"/>).
    /// The values are a managed array of sbyte, byte, short, ushort, int,
    /// uint, long, ulong, float or double, of any rank, read in row-major
    /// order (for double[n, 3], three components per tuple).</summary>
    public sealed class DataArray : IDisposable
    {
        private static readonly Dictionary<Type, DataType> Types = new Dictionary<Type, DataType>
        {
            { typeof(sbyte), DataType.Int8 }, { typeof(byte), DataType.UInt8 },
            { typeof(short), DataType.Int16 }, { typeof(ushort), DataType.UInt16 },
            { typeof(int), DataType.Int32 }, { typeof(uint), DataType.UInt32 },
            { typeof(long), DataType.Int64 }, { typeof(ulong), DataType.UInt64 },
            { typeof(float), DataType.Float32 }, { typeof(double), DataType.Float64 },
        };

        private readonly DataArrayHandle record;
        private readonly bool appended;
        private Array values;

        private DataArray(DataArrayHandle record, string name, DataType type,
                          DataAttribute attribute, int components, long count, Array values)
        {
            this.record = record;
            Name = name;
            Type = type;
            Attribute = attribute;
            Components = components;
            Count = count;
            appended = values != null;
            this.values = values;
        }

        public string Name { get; private set; }
        public DataType Type { get; private set; }
        public DataAttribute Attribute { get; private set; }
        public int Components { get; private set; }
        /// <summary>The number of values (not tuples, not bytes).</summary>
        public long Count { get; private set; }
        public bool IsAppended { get { return appended; } }
        public bool IsDisposed { get { return record.IsClosed; } }
        /// <summary>The array an appended record borrows (null for text, and
        /// once disposed).</summary>
        public Array Values { get { return values; } }

        internal DataArrayHandle Record { get { return record; } }

        /// <summary>The DataType of a managed element type.</summary>
        public static DataType DataTypeOf(Type elementType)
        {
            DataType type;
            if (elementType == null || !Types.TryGetValue(elementType, out type))
                throw new ArgumentException("gridquill has no data type for "
                                            + (elementType == null ? "null" : elementType.Name));
            return type;
        }

        /// <summary>Components per tuple that an array's shape implies: the
        /// product of its lengths after the first (1 for a vector).</summary>
        public static int ComponentsOf(Array values)
        {
            long product = 1;
            for (int d = 1; d < values.Rank; ++d)
                product *= values.GetLength(d);
            if (product > int.MaxValue)
                throw new ArgumentException("more components per tuple than an int holds");
            return (int)product;
        }

        /// <summary>Converts the values to text now; the array may be reused
        /// as soon as this returns. components: by default ComponentsOf.</summary>
        public static DataArray Text(Array values, string name,
                                     DataAttribute attribute = DataAttribute.None,
                                     int? components = null)
        {
            return Create(false, values, name, attribute, components);
        }

        /// <summary>Borrows the values: their raw bytes go into every file
        /// written with this array. The array is pinned (the garbage collector
        /// neither moves nor frees it) until the record is disposed or
        /// finalized; change its values only between writes.</summary>
        public static DataArray Appended(Array values, string name,
                                         DataAttribute attribute = DataAttribute.None,
                                         int? components = null)
        {
            return Create(true, values, name, attribute, components);
        }

        private static DataArray Create(bool appended, Array values, string name,
                                        DataAttribute attribute, int? components)
        {
            if (values == null)
                throw new ArgumentNullException("values", "values of array '" + name + "'");
            DataType type;
            try
            {
                type = DataTypeOf(values.GetType().GetElementType());
            }
            catch (ArgumentException error)
            {
                throw new ArgumentException(error.Message + " (array '" + name + "')", "values");
            }
            int tupleSize = components ?? ComponentsOf(values);
            byte[] rawName = NativeText.Encode(name, "array name");
            GCHandle pin = GCHandle.Alloc(values, GCHandleType.Pinned);
            DataArrayHandle record = null;
            bool kept = false;
            try
            {
                IntPtr data = pin.AddrOfPinnedObject();
                bool created = appended
                    ? NativeMethods.createAppendedDataArray(data, (ulong)values.LongLength, rawName,
                        (int)type, (int)attribute, tupleSize, out record)
                    : NativeMethods.createTextDataArray(data, (ulong)values.LongLength, rawName,
                        (int)type, (int)attribute, tupleSize, out record);
                Library.Check(created, appended ? "createAppendedDataArray"
                                                : "createTextDataArray", name);
                if (appended)
                {
                    record.KeepPinned(pin);
                    kept = true;
                }
                return new DataArray(record, name, type, attribute, tupleSize, values.LongLength,
                                     appended ? values : null);
            }
            finally
            {
                if (!kept)
                    pin.Free();
            }
        }

        /// <summary>Frees the record (and, for an appended array, unpins the
        /// values). Pieces that refer to it can no longer be written.</summary>
        public void Dispose()
        {
            record.Dispose();
            values = null;
        }

        public override string ToString()
        {
            return string.Format("DataArray '{0}' {1} {2} x{3}{4}", Name,
                                 IsAppended ? "appended" : "text", Type, Components,
                                 IsDisposed ? " disposed" : "");
        }
    }
}
