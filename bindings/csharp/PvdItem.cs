// SPDX-License-Identifier: BSD-3-Clause
using System;

namespace Gridquill
{
    /// <summary>One entry of a collection: time step (a 32-bit float, written
    /// with six decimals), part number and the data-set file's name as it is
    /// to be written (readers take it relative to the collection file).</summary>
    public sealed class PvdItem : IDisposable
    {
        private readonly PvdItemHandle record;

        public PvdItem(float timestep, int part, string file)
        {
            byte[] name = NativeText.Encode(file, "file name");
            Library.Check(NativeMethods.createPvdItem(timestep, part, name, out record),
                          "createPvdItem");
            Timestep = timestep;
            Part = part;
            File = file;
        }

        public float Timestep { get; private set; }
        public int Part { get; private set; }
        public string File { get; private set; }
        public bool IsDisposed { get { return record.IsClosed; } }

        internal PvdItemHandle Record { get { return record; } }

        public void Dispose()
        {
            record.Dispose();
        }
    }
}
