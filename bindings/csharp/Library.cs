// SPDX-License-Identifier: BSD-3-Clause
using System;

namespace Gridquill
{
    /// <summary>The library's last error, the check that turns a false
    /// result into an exception, and the threads of the checks.</summary>
    public static class Library
    {
        /// <summary>The last error of the calling thread, or null.</summary>
        public static string LastErrorMessage
        {
            get
            {
                IntPtr message;
                return NativeMethods.getLastErrorMessage(out message)
                    ? NativeText.Decode(message) : null;
            }
        }

        /// <summary>Whether the calling thread holds a last error.</summary>
        public static bool HasErrorOccurred
        {
            get { return NativeMethods.hasErrorOccurred(); }
        }

        /// <summary>Sets how many threads the checks of one call
        /// (<see cref="Vtu.Write(string, Mesh, bool, ByteOrder)"/>,
        /// <see cref="Vtu.Check"/>, a time series' step) may use, the calling
        /// one included, and returns the scope's setting before it (0 for
        /// none), so that it can be put back. 1 starts no thread; more than
        /// 64 count as 64; 0 clears the setting. Without any setting, the
        /// checks use the processors the process may run on, at most four.
        /// Only arrays of 2^19 values or more are split, and the threads end
        /// before the call returns. A negative count throws
        /// ArgumentOutOfRangeException; an unknown scope ArgumentException.</summary>
        public static int SetThreads(int threads, ThreadScope scope = ThreadScope.Process)
        {
            if (threads < 0)
                throw new ArgumentOutOfRangeException("threads", threads,
                                                      "a count of threads is 0 or more");
            if (scope != ThreadScope.Process && scope != ThreadScope.ThreadDefault)
                throw new ArgumentException("unknown scope " + (int)scope, "scope");
            uint previous;
            if (!HighLevelMethods.gqhlSetThreads((int)scope, (uint)threads, out previous))
                throw HighLevel.Failure("gqhlSetThreads");
            return (int)previous;
        }

        // The message is read at once: the next call, a delete included,
        // clears it.
        internal static void Check(bool succeeded, string function, string arrayName = null)
        {
            if (!succeeded)
                throw new GridquillException(function,
                                             LastErrorMessage ?? "no message was recorded",
                                             arrayName);
        }
    }
}
