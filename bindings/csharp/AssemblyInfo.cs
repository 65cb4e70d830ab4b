// SPDX-License-Identifier: BSD-3-Clause
using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("Gridquill")]
[assembly: AssemblyDescription("VTK XML unstructured-grid and collection files through gridquill")]
[assembly: AssemblyVersion("0.2.0.0")]
// The binding's test calls the raw declarations to check what crosses the
// interface.
[assembly: InternalsVisibleTo("BindingTest")]
