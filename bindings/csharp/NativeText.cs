// SPDX-License-Identifier: BSD-3-Clause
// Names and file names as the library takes them: NUL-terminated narrow
// strings that it copies byte for byte and hands to the file system as
// they are.
//
// On Linux (and other Unix systems) they are UTF-8, which is what VTK and
// the file system expect. On Windows the library passes file names to the
// narrow ("ANSI") API unchanged, which reads them in the process's ANSI
// code page, so they are encoded in that code page; a character the code
// page lacks is refused rather than replaced by a look-alike (which would
// name another file). Array names land in the XML file, which readers take
// as UTF-8: on Windows only ASCII names read back the same unless the
// process's code page is UTF-8.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Gridquill
{
    internal static class NativeText
    {
        private static readonly Encoding StrictUtf8 = new UTF8Encoding(false, true);

        internal static bool IsWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        /// <summary>The NUL-terminated bytes of a text; what names it in errors.</summary>
        internal static byte[] Encode(string text, string what)
        {
            if (text == null)
                throw new ArgumentNullException(what);
            if (text.IndexOf('\0') >= 0)
                throw new ArgumentException(what + " holds a NUL character, which C would take "
                                            + "as its end", what);
            byte[] bytes;
            try
            {
                bytes = IsWindows && Windows.GetACP() != Windows.Utf8CodePage
                    ? Windows.ToAnsi(text, what) : StrictUtf8.GetBytes(text);
            }
            catch (EncoderFallbackException)
            {
                throw new ArgumentException(what + " holds a lone surrogate, which has no "
                                            + "UTF-8 form", what);
            }
            byte[] terminated = new byte[bytes.Length + 1];
            Buffer.BlockCopy(bytes, 0, terminated, 0, bytes.Length);
            return terminated;
        }

        /// <summary>A NUL-terminated string of the library, decoded the way
        /// Encode encodes.</summary>
        internal static string Decode(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return null;
            if (IsWindows && Windows.GetACP() != Windows.Utf8CodePage)
                return Marshal.PtrToStringAnsi(text);
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        private static class Windows
        {
            internal const uint Utf8CodePage = 65001;
            private const uint AnsiCodePage = 0;          // CP_ACP
            private const uint NoBestFitChars = 0x400;    // WC_NO_BEST_FIT_CHARS

            [DllImport("kernel32.dll", ExactSpelling = true)]
            internal static extern uint GetACP();

            [DllImport("kernel32.dll", ExactSpelling = true, SetLastError = true)]
            private static extern int WideCharToMultiByte(uint codePage, uint flags,
                [MarshalAs(UnmanagedType.LPWStr)] string wide, int wideLength, byte[] narrow,
                int narrowLength, IntPtr defaultChar, out int usedDefaultChar);

            internal static byte[] ToAnsi(string text, string what)
            {
                if (text.Length == 0)
                    return new byte[0];
                int used;
                int length = WideCharToMultiByte(AnsiCodePage, NoBestFitChars, text, text.Length,
                                                 null, 0, IntPtr.Zero, out used);
                byte[] bytes = new byte[length];
                if (length == 0 || WideCharToMultiByte(AnsiCodePage, NoBestFitChars, text,
                        text.Length, bytes, length, IntPtr.Zero, out used) != length)
                    throw new ArgumentException(what + " cannot be converted to the ANSI code "
                                                + "page (error " + Marshal.GetLastWin32Error()
                                                + ")", what);
                if (used != 0)
                    throw new ArgumentException(what + " holds characters that the ANSI code "
                                                + "page " + GetACP() + " lacks; use a process "
                                                + "whose code page is UTF-8", what);
                return bytes;
            }
        }
    }
}
