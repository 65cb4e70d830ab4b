// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;

namespace Gridquill
{
    /// <summary>One piece of an unstructured grid. It refers to its arrays
    /// without owning them: disposing a piece leaves its arrays alone, and one
    /// array may serve several pieces. The piece holds the DataArray objects
    /// it refers to, so that they (and the values an appended array pins)
    /// live as long as the piece can be written.</summary>
    public sealed class Piece : IDisposable
    {
        private readonly PieceHandle record;
        private readonly DataArray[] structure = new DataArray[4];
        private readonly List<DataArray> pointData = new List<DataArray>();
        private readonly List<DataArray> cellData = new List<DataArray>();

        public Piece()
        {
            Library.Check(NativeMethods.createPiece(out record), "createPiece");
        }

        public bool IsDisposed { get { return record.IsClosed; } }
        public IList<DataArray> PointData { get { return pointData.AsReadOnly(); } }
        public IList<DataArray> CellData { get { return cellData.AsReadOnly(); } }

        internal PieceHandle Record { get { return record; } }

        public void SetNumberOfPoints(ulong count)
        {
            Library.Check(NativeMethods.setPieceNrPoints(record, count), "setPieceNrPoints");
        }

        public void SetNumberOfCells(ulong count)
        {
            Library.Check(NativeMethods.setPieceNrCells(record, count), "setPieceNrCells");
        }

        public void SetPoints(DataArray array)
        {
            Library.Check(NativeMethods.setPiecePointDataArray(record, Of(array)),
                          "setPiecePointDataArray");
            structure[0] = array;
        }

        public void SetConnectivity(DataArray array)
        {
            Library.Check(NativeMethods.setPieceCellsConnectivityDataArray(record, Of(array)),
                          "setPieceCellsConnectivityDataArray");
            structure[1] = array;
        }

        public void SetOffsets(DataArray array)
        {
            Library.Check(NativeMethods.setPieceCellsOffsetDataArray(record, Of(array)),
                          "setPieceCellsOffsetDataArray");
            structure[2] = array;
        }

        public void SetTypes(DataArray array)
        {
            Library.Check(NativeMethods.setPieceCellsTypesDataArray(record, Of(array)),
                          "setPieceCellsTypesDataArray");
            structure[3] = array;
        }

        public void AddPointData(DataArray array)
        {
            Library.Check(NativeMethods.addPiecePointResultDataArray(record, Of(array)),
                          "addPiecePointResultDataArray");
            pointData.Add(array);
        }

        public void AddCellData(DataArray array)
        {
            Library.Check(NativeMethods.addPieceCellResultDataArray(record, Of(array)),
                          "addPieceCellResultDataArray");
            cellData.Add(array);
        }

        /// <summary>Every DataArray the piece refers to.</summary>
        public IEnumerable<DataArray> Arrays
        {
            get
            {
                foreach (DataArray array in structure)
                    if (array != null)
                        yield return array;
                foreach (DataArray array in pointData)
                    yield return array;
                foreach (DataArray array in cellData)
                    yield return array;
            }
        }

        private static DataArrayHandle Of(DataArray array)
        {
            if (array == null)
                throw new ArgumentNullException("array");
            if (array.IsDisposed)
                throw new ObjectDisposedException("DataArray '" + array.Name + "'");
            return array.Record;
        }

        public void Dispose()
        {
            record.Dispose();
        }
    }
}
