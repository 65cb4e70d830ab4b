// SPDX-License-Identifier: BSD-3-Clause
using System;

namespace Gridquill
{
    /// <summary>The library's last error, and the check that turns a false
    /// result into an exception.</summary>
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
