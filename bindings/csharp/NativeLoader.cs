// SPDX-License-Identifier: BSD-3-Clause
// The libraries by their SONAME under .NET (Core 3 and later), as
// Gridquill.dll.config's dllmap gives them to Mono: .NET probes
// DllImport("gridquill") as libgridquill.so, which only the development
// package installs, and a system with the runtime package alone has
// libgridquill.so.0. A resolver registered with NativeLibrary tries the
// SONAMEs first and leaves the rest to the default probing (the NuGet
// package's runtimes/ directory holds the libraries under both names).
//
// NativeLibrary is not in the profiles the binding builds against (.NET
// Framework 4.5, netstandard2.0, Mono), so it is reached by reflection; where
// it is missing, or registration fails, the runtime probes as it always does.
using System;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Gridquill
{
    internal static class NativeLoader
    {
        private static readonly object Gate = new object();
        private static bool attempted;
        private static MethodInfo tryLoad;

        /// <summary>The file names to try for a DllImport name, in order
        /// (Linux, then macOS); none on Windows, where gridquill.dll is the
        /// name, or for a name that is not one of the binding's.</summary>
        internal static string[] RuntimeNames(string library, bool windows)
        {
            if (windows)
                return new string[0];
            if (library == NativeMethods.Library)
                return new[] { "libgridquill.so.0", "libgridquill.0.dylib" };
            if (library == HighLevelMethods.Library)
                return new[] { "libgridquill_hl.so.0", "libgridquill_hl.0.dylib" };
            return new string[0];
        }

        /// <summary>Registers the resolver for this assembly once; false
        /// where the runtime has no NativeLibrary or refused it.</summary>
        internal static bool Register()
        {
            lock (Gate)
            {
                if (attempted)
                    return tryLoad != null;
                attempted = true;
                Type nativeLibrary = Type.GetType("System.Runtime.InteropServices.NativeLibrary");
                Type resolverType = Type.GetType("System.Runtime.InteropServices.DllImportResolver");
                if (nativeLibrary == null || resolverType == null)
                    return false;
                MethodInfo set = nativeLibrary.GetMethod(
                    "SetDllImportResolver", new[] { typeof(Assembly), resolverType });
                MethodInfo load = nativeLibrary.GetMethod(
                    "TryLoad", new[] { typeof(string), typeof(Assembly), typeof(DllImportSearchPath?),
                                       typeof(IntPtr).MakeByRefType() });
                MethodInfo resolve = typeof(NativeLoader).GetMethod(
                    "Resolve", BindingFlags.NonPublic | BindingFlags.Static);
                if (set == null || load == null || resolve == null)
                    return false;
                try
                {
                    tryLoad = load;
                    set.Invoke(null, new object[] { typeof(NativeLoader).Assembly,
                                                    Delegate.CreateDelegate(resolverType, resolve) });
                    return true;
                }
                catch (ArgumentException)
                {
                }
                catch (TargetInvocationException)
                {
                    // Another resolver holds this assembly already: the
                    // host chose how its libraries are found.
                }
                tryLoad = null;
                return false;
            }
        }

        // A DllImportResolver: IntPtr.Zero hands the name to the default probing.
        private static IntPtr Resolve(string library, Assembly assembly, DllImportSearchPath? searchPath)
        {
            foreach (string name in RuntimeNames(library, NativeText.IsWindows))
            {
                object[] arguments = { name, assembly, searchPath, IntPtr.Zero };
                if ((bool)tryLoad.Invoke(null, arguments))
                    return (IntPtr)arguments[3];
            }
            return IntPtr.Zero;
        }
    }
}
