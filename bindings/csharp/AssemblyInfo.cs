// SPDX-License-Identifier: BSD-3-Clause
using System.Reflection;

[assembly: AssemblyTitle("Gridquill")]
[assembly: AssemblyDescription("VTK XML unstructured-grid and collection files through gridquill")]
[assembly: AssemblyVersion("0.2.0.0")]
