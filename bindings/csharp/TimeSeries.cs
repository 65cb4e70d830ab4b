// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;
using System.IO;

namespace Gridquill
{
    /// <summary>Writes one .vtu per time step and part next to a .pvd, and
    /// rewrites the .pvd after each one, so that it lists every step written
    /// so far even if the program stops half-way. Step files are named
    /// "stem-SSSS-P.vtu": the .pvd's name without extension, the index of the
    /// time among the distinct times so far, and the part.</summary>
    public sealed class TimeSeries : IDisposable
    {
        private readonly List<PvdEntry> entries = new List<PvdEntry>();
        private readonly List<float> times = new List<float>();
        private readonly string directory;
        private readonly string stem;

        public TimeSeries(string pvdPath, bool appended = true,
                          ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            if (pvdPath == null)
                throw new ArgumentNullException("pvdPath");
            PvdPath = pvdPath;
            Appended = appended;
            ByteOrder = byteOrder;
            directory = Path.GetDirectoryName(pvdPath) ?? "";
            stem = Path.GetFileNameWithoutExtension(pvdPath);
        }

        public string PvdPath { get; private set; }
        public bool Appended { get; private set; }
        public ByteOrder ByteOrder { get; private set; }
        public IList<PvdEntry> Entries { get { return entries.AsReadOnly(); } }

        /// <summary>Writes the step file of (time, part), lists it and rewrites
        /// the .pvd. Returns the step file's path.</summary>
        public string Write(float time, Mesh mesh, int part = 0)
        {
            string name = string.Format("{0}-{1:D4}-{2}.vtu", stem, Step(time), part);
            string path = Path.Combine(directory, name);
            Vtu.Write(path, mesh, Appended, ByteOrder);
            Add(time, name, part);
            return path;
        }

        /// <summary>Lists a data-set file written otherwise (a name relative
        /// to the .pvd's directory) and rewrites the .pvd.</summary>
        public void Add(float time, string file, int part = 0)
        {
            Step(time);
            entries.Add(new PvdEntry(time, part, file));
            Flush();
        }

        public void Flush()
        {
            if (entries.Count > 0)
                Pvd.Write(PvdPath, entries, ByteOrder);
        }

        public void Dispose()
        {
            Flush();
        }

        private int Step(float time)
        {
            int step = times.IndexOf(time);
            if (step < 0)
            {
                times.Add(time);
                step = times.Count - 1;
            }
            return step;
        }
    }
}
