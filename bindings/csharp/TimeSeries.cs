// SPDX-License-Identifier: BSD-3-Clause
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;

namespace Gridquill
{
    /// <summary>Writes one .vtu per time step and part next to a .pvd that
    /// lists them, through the high-level library's time series. Step files
    /// are named "stem-SSSS-P.vtu": the .pvd's name without extension, the
    /// step number of the time (four digits at least) and the part.
    ///
    /// The same (time, part) again replaces its entry and writes its file
    /// again; a time that differs from a listed one but is the same 32-bit
    /// float (all a .pvd holds) is refused with a GridquillException, and
    /// nothing is written. A mesh without cells writes no file and lists
    /// nothing. The .pvd is rewritten whole after a step unless the last
    /// rewrite was less than <see cref="RewriteInterval"/> ago (1 s unless
    /// set), and always by Flush and Dispose.
    ///
    /// Restarts: <see cref="Resume"/> continues the series of an existing
    /// .pvd after a restart. A series is used by one thread at a time.</summary>
    public sealed class TimeSeries : IDisposable
    {
        private readonly SeriesHandle series;
        private readonly string directory;
        private double rewriteInterval = 1.0;
        private bool refuseRepeats;
        private IList<PvdEntry> closedEntries;

        public TimeSeries(string pvdPath, bool appended = true,
                          ByteOrder byteOrder = ByteOrder.LittleEndian)
            : this(pvdPath, null, appended, byteOrder)
        {
        }

        private TimeSeries(string pvdPath, double? restartTime, bool appended, ByteOrder byteOrder)
        {
            if (pvdPath == null)
                throw new ArgumentNullException("pvdPath");
            PvdPath = pvdPath;
            Appended = appended;
            ByteOrder = byteOrder;
            directory = Path.GetDirectoryName(pvdPath) ?? "";
            byte[] name = NativeText.Encode(pvdPath, "file name");
            GqhlWriteOptions given = HighLevel.Options(appended, byteOrder);
            bool made = restartTime.HasValue
                ? HighLevelMethods.gqhlSeriesResume(name, restartTime.Value, ref given, out series)
                : HighLevelMethods.gqhlSeriesCreate(name, ref given, out series);
            if (!made)
                throw new GridquillException(restartTime.HasValue ? "gqhlSeriesResume"
                                                                  : "gqhlSeriesCreate",
                                             HighLevel.LastErrorMessage ?? "no message");
        }

        /// <summary>Continues the series of pvdPath after a restart at
        /// restartTime: keeps the listed entries whose time, as the 32-bit
        /// float the file holds, is below restartTime, drops the others (their
        /// files stay on disk) and numbers new steps so that no kept entry's
        /// file is written again. The .pvd is rewritten with the kept entries
        /// before this returns. A missing pvdPath starts a new series; an empty
        /// or unreadable one, or one whose entries have a group or a name, is
        /// refused (GridquillException) and left as it is. A process killed at
        /// any moment loses no step whose Write returned: the series journals
        /// each entry beside the .pvd, and Resume replays it.</summary>
        public static TimeSeries Resume(string pvdPath, double restartTime, bool appended = true,
                                        ByteOrder byteOrder = ByteOrder.LittleEndian)
        {
            return new TimeSeries(pvdPath, restartTime, appended, byteOrder);
        }

        public string PvdPath { get; private set; }
        public bool Appended { get; private set; }
        public ByteOrder ByteOrder { get; private set; }

        /// <summary>The least time in seconds between two rewrites of the .pvd
        /// after a step; 0 rewrites after every step.</summary>
        public double RewriteInterval
        {
            get { return rewriteInterval; }
            set
            {
                Check(HighLevelMethods.gqhlSeriesSetRewriteInterval(series, value),
                      "gqhlSeriesSetRewriteInterval");
                rewriteInterval = value;
            }
        }

        /// <summary>Whether a step of a (time, part) that the series has
        /// already (written, listed or kept at a restart) is refused with a
        /// GridquillException and nothing written, so that a solver stuck on
        /// one time fails loudly. False unless set: such a step replaces its
        /// entry.</summary>
        public bool RefuseRepeats
        {
            get { return refuseRepeats; }
            set
            {
                Check(HighLevelMethods.gqhlSeriesSetRepeats(
                          series, value ? HighLevelNumbers.GQHL_REPEATS_REFUSED
                                        : HighLevelNumbers.GQHL_REPEATS_REPLACE),
                      "gqhlSeriesSetRepeats");
                refuseRepeats = value;
            }
        }

        /// <summary>The entries listed, in the .pvd's order (after Dispose,
        /// those it closed with).</summary>
        public IList<PvdEntry> Entries
        {
            get
            {
                if (series.IsClosed && closedEntries != null)
                    return closedEntries;
                var entries = new List<PvdEntry>();
                ulong size = HighLevelMethods.gqhlSeriesSize(series);
                for (ulong i = 0; i < size; ++i)
                {
                    double time;
                    int part;
                    IntPtr file;
                    Check(HighLevelMethods.gqhlSeriesEntry(series, i, out time, out part, out file),
                          "gqhlSeriesEntry");
                    entries.Add(new PvdEntry((float)time, part, NativeText.Decode(file)));
                }
                return entries.AsReadOnly();
            }
        }

        /// <summary>Writes the step file of (time, part) and lists it. Returns
        /// the step file's path, or null for a mesh without cells.</summary>
        public string Write(double time, Mesh mesh, int part = 0)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            using (var views = new MeshViews(new[] { mesh }))
            {
                if (!HighLevelMethods.gqhlSeriesWrite(series, time, views.Meshes, new[] { part }, 1))
                    throw HighLevel.StepFailure("gqhlSeriesWrite", ErrorMessage, series);
            }
            // Asked after the step: a refused step takes no step number.
            return mesh.NumberOfCells == 0 ? null : Path.Combine(directory, StepFileName(time, part));
        }

        /// <summary>Lists a data-set file written otherwise (a name relative
        /// to the .pvd's directory) as (time, part).</summary>
        public void Add(double time, string file, int part = 0)
        {
            Check(HighLevelMethods.gqhlSeriesAdd(series, time, part,
                                                 NativeText.Encode(file, "file name")),
                  "gqhlSeriesAdd");
        }

        /// <summary>Rewrites the .pvd now with every entry listed so far.</summary>
        public void Flush()
        {
            Check(HighLevelMethods.gqhlSeriesFlush(series), "gqhlSeriesFlush");
        }

        /// <summary>Rewrites the .pvd (a failure throws) and frees the series.</summary>
        public void Dispose()
        {
            if (series.IsClosed)
                return;
            try
            {
                closedEntries = Entries;
                Flush();
            }
            finally
            {
                series.Dispose();
            }
        }

        private string StepFileName(double time, int part)
        {
            ulong length;
            Check(HighLevelMethods.gqhlSeriesStepFileName(series, time, part, null, 0, out length),
                  "gqhlSeriesStepFileName");
            var buffer = new byte[length + 1];
            Check(HighLevelMethods.gqhlSeriesStepFileName(series, time, part, buffer,
                                                          (ulong)buffer.Length, out length),
                  "gqhlSeriesStepFileName");
            GCHandle pin = GCHandle.Alloc(buffer, GCHandleType.Pinned);
            try
            {
                return NativeText.Decode(pin.AddrOfPinnedObject());
            }
            finally
            {
                pin.Free();
            }
        }

        private string ErrorMessage
        {
            get
            {
                return NativeText.Decode(HighLevelMethods.gqhlSeriesErrorMessage(series))
                    ?? "no message was recorded";
            }
        }

        private void Check(bool succeeded, string function)
        {
            if (series.IsClosed)
                throw new ObjectDisposedException("TimeSeries");
            if (!succeeded)
                throw new GridquillException(function, ErrorMessage);
        }
    }
}
