// SPDX-License-Identifier: BSD-3-Clause
// SafeHandles of the three records. Each frees its record exactly once, on
// Dispose or, if the owner forgot, on the finalizer thread; the last error
// is kept per thread, so a finalizer never clears the message of a call
// that just failed on the host's thread.
using System;
using System.Runtime.InteropServices;

namespace Gridquill
{
    internal sealed class PieceHandle : SafeHandle
    {
        public PieceHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        protected override bool ReleaseHandle()
        {
            return NativeMethods.deletePiece(handle);
        }
    }

    internal sealed class PvdItemHandle : SafeHandle
    {
        public PvdItemHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        protected override bool ReleaseHandle()
        {
            return NativeMethods.deletePvdItem(handle);
        }
    }

    internal sealed class DataArrayHandle : SafeHandle
    {
        // An appended record reads the managed array at every write: the
        // array stays pinned until the record is gone.
        private GCHandle pin;

        public DataArrayHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        internal void KeepPinned(GCHandle pinned)
        {
            pin = pinned;
        }

        protected override bool ReleaseHandle()
        {
            bool deleted = NativeMethods.deleteDataArray(handle);
            if (pin.IsAllocated)
                pin.Free();
            return deleted;
        }
    }

    // A time series of the high-level library. Releasing it closes the series
    // (its .pvd is rewritten if entries changed); TimeSeries flushes first, so
    // that a failure reaches the host as an exception.
    internal sealed class SeriesHandle : SafeHandle
    {
        public SeriesHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        protected override bool ReleaseHandle()
        {
            return HighLevelMethods.gqhlSeriesClose(handle);
        }
    }
}
