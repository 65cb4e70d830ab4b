// SPDX-License-Identifier: BSD-3-Clause
// The C# binding over the high-level library: its structures against the C
// header's layout (printed by hl_layout), and the library's tables of mesh
// cases and of restarts run through Vtu.Write, Vtu.Check and
// TimeSeries.Resume, so that this face gives every verdict the library and
// the other faces give.
//
//   mono HighLevelTest.exe <hl_layout program> <cases.json> <restarts.json> <output directory>
//                          <gridquill_hl.h>
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using Gridquill;
using static TestSteps;

internal static class HighLevelTest
{
    private static string output;

    // ---------------------------------------------------------------------
    // Layout

    private static void Layout(string program)
    {
        var run = new ProcessStartInfo(program) { UseShellExecute = false,
                                                  RedirectStandardOutput = true };
        string text;
        using (Process process = Process.Start(run))
        {
            text = process.StandardOutput.ReadToEnd();
            process.WaitForExit();
            ExpectEqual(process.ExitCode, 0, "hl_layout exit code");
        }
        int lines = 0;
        foreach (string line in text.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries))
        {
            string[] words = line.Split(' ');
            long want = long.Parse(words[1], CultureInfo.InvariantCulture);
            string[] name = words[0].Split('.');
            Type type = Internal(name[0]);
            if (name.Length == 1)
            {
                ExpectEqual((long)Marshal.SizeOf(type), want, "size of " + name[0]);
            }
            else
            {
                string field = char.ToUpperInvariant(name[1][0]) + name[1].Substring(1);
                ExpectEqual((long)Marshal.OffsetOf(type, field), want, "offset of " + words[0]);
            }
            ++lines;
        }
        ExpectEqual(lines, 40, "layout lines read");
    }

    // ---------------------------------------------------------------------
    // Declarations

    // Every gqhl function the binding declares is in the header with as many
    // parameters, and a C bool result is read as one byte.
    private static void Declarations(string header)
    {
        string text = System.Text.RegularExpressions.Regex.Replace(
            File.ReadAllText(header), @"/\*.*?\*/", "",
            System.Text.RegularExpressions.RegexOptions.Singleline);
        var declared = new Dictionary<string, KeyValuePair<string, int>>();
        foreach (System.Text.RegularExpressions.Match m in System.Text.RegularExpressions.Regex.Matches(
                     text, @"GQHL_API\s+([\w\s*]+?)\s*\b(gqhl\w+)\s*\(([^)]*)\)"))
        {
            string parameters = m.Groups[3].Value.Trim();
            declared[m.Groups[2].Value] = new KeyValuePair<string, int>(
                m.Groups[1].Value.Trim(), parameters == "void" ? 0 : parameters.Split(',').Length);
        }
        var methods = Internal("HighLevelMethods").GetMethods(
                System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic)
            .Where(m => (m.Attributes & System.Reflection.MethodAttributes.PinvokeImpl) != 0).ToList();
        Expect(methods.Count >= 20, "high-level functions declared: " + methods.Count);
        foreach (var method in methods)
        {
            KeyValuePair<string, int> c;
            if (!declared.TryGetValue(method.Name, out c))
            {
                Expect(false, method.Name + " is not in gridquill_hl.h");
                continue;
            }
            ExpectEqual(method.GetParameters().Length, c.Value, method.Name + " parameter count");
            if (c.Key == "bool")
            {
                var marshal = (MarshalAsAttribute)method.ReturnParameter
                    .GetCustomAttributes(typeof(MarshalAsAttribute), false).FirstOrDefault();
                Expect(method.ReturnType == typeof(bool) && marshal != null
                       && marshal.Value == UnmanagedType.I1, method.Name + " returns a one-byte bool");
            }
        }
    }

    // ---------------------------------------------------------------------
    // The table's meshes as the face's

    private static readonly Dictionary<string, Type> ElementTypes = new Dictionary<string, Type>
    {
        { "Int8", typeof(sbyte) }, { "UInt8", typeof(byte) }, { "Int16", typeof(short) },
        { "UInt16", typeof(ushort) }, { "Int32", typeof(int) }, { "UInt32", typeof(uint) },
        { "Int64", typeof(long) }, { "UInt64", typeof(ulong) }, { "Float32", typeof(float) },
        { "Float64", typeof(double) },
    };

    private static object Number(object token, Type type)
    {
        string text = (string)token;
        if (type == typeof(double) || type == typeof(float))
        {
            double value = text == "nan" ? double.NaN : text == "inf" ? double.PositiveInfinity
                : text == "-inf" ? double.NegativeInfinity
                : double.Parse(text, CultureInfo.InvariantCulture);
            return type == typeof(float) ? (object)(float)value : value;
        }
        return Convert.ChangeType(decimal.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture),
                                  type, CultureInfo.InvariantCulture);
    }

    // A 1-D array of the ARRAY's type, or [tuples, components] where the
    // components are given and not 1.
    private static Array Values(Dictionary<string, object> array, bool shaped)
    {
        Type type = ElementTypes[(string)array["type"]];
        var values = (List<object>)array["values"];
        Array flat = Array.CreateInstance(type, values.Count);
        for (int i = 0; i < values.Count; ++i)
            flat.SetValue(Number(values[i], type), i);
        object given;
        int components = array.TryGetValue("components", out given) ? int.Parse((string)given) : 0;
        if (!shaped || components <= 1 || values.Count % components != 0)
            return flat;
        Array table = Array.CreateInstance(type, values.Count / components, components);
        Buffer.BlockCopy(flat, 0, table, 0, Buffer.ByteLength(flat));
        return table;
    }

    private static readonly Dictionary<string, DataAttribute> Roles = new Dictionary<string, DataAttribute>
    {
        { "none", DataAttribute.None }, { "scalars", DataAttribute.Scalars },
        { "vectors", DataAttribute.Vectors }, { "normals", DataAttribute.Normals },
        { "tensors", DataAttribute.Tensors }, { "tcoords", DataAttribute.TCoords },
    };

    private static void AddFields(List<Field> fields, Dictionary<string, object> mesh, string key)
    {
        object listed;
        if (!mesh.TryGetValue(key, out listed))
            return;
        foreach (Dictionary<string, object> f in ((List<object>)listed).Cast<Dictionary<string, object>>())
        {
            object role, components;
            Array values = Values(f, false);
            fields.Add(new Field((string)f["name"], values,
                                 f.TryGetValue("role", out role) ? Roles[(string)role]
                                                                 : DataAttribute.None,
                                 f.TryGetValue("components", out components)
                                     ? int.Parse((string)components) : 1));
        }
    }

    // Types are byte[] in this face: a table of another type is converted.
    private static Mesh MeshOf(Dictionary<string, object> mesh)
    {
        Array types = Values((Dictionary<string, object>)mesh["types"], false);
        var bytes = new byte[types.Length];
        for (int i = 0; i < types.Length; ++i)
            bytes[i] = unchecked((byte)Convert.ToInt64(types.GetValue(i)));
        var made = new Mesh(Values((Dictionary<string, object>)mesh["points"], true),
                            Values((Dictionary<string, object>)mesh["connectivity"], false),
                            Values((Dictionary<string, object>)mesh["offsets"], false), bytes);
        AddFields(made.PointData, mesh, "pointFields");
        AddFields(made.CellData, mesh, "cellFields");
        return made;
    }

    private static bool KeepsTypes(Dictionary<string, object> mesh)
    {
        return (string)((Dictionary<string, object>)mesh["types"])["type"] == "UInt8";
    }

    private static bool Appended(Dictionary<string, object> options)
    {
        return (string)options["format"] == "appended";
    }

    private static ByteOrder Order(Dictionary<string, object> options)
    {
        return (string)options["byteOrder"] == "BigEndian" ? ByteOrder.BigEndian
                                                           : ByteOrder.LittleEndian;
    }

    private static string Hex(byte[] bytes)
    {
        var text = new StringBuilder(bytes.Length * 2);
        foreach (byte b in bytes)
            text.Append(b.ToString("x2", CultureInfo.InvariantCulture));
        return text.ToString();
    }

    // ---------------------------------------------------------------------
    // cases.json

    private static void Cases(string file)
    {
        var table = (Dictionary<string, object>)Json.Parse(File.ReadAllText(file, Encoding.UTF8));
        ExpectEqual((string)table["version"], "1", "cases version");
        int run = 0;
        foreach (Dictionary<string, object> c in ((List<object>)table["cases"]).Cast<Dictionary<string, object>>())
        {
            string name = (string)c["name"];
            try
            {
                Case(name, c);
            }
            catch (Exception error)
            {
                Expect(false, name + ": " + error);
            }
            ++run;
        }
        Expect(run > 0, "the table lists cases");
    }

    private static long Count(Dictionary<string, object> mesh, string key)
    {
        return ((List<object>)((Dictionary<string, object>)mesh[key])["values"]).Count;
    }

    // The face's cell arrays are flat: components on one are the table's
    // alone, and the face writes the values they hold.
    private static bool CellRows(Dictionary<string, object> mesh)
    {
        object given;
        return new[] { "connectivity", "offsets", "types" }.Any(key =>
            ((Dictionary<string, object>)mesh[key]).TryGetValue("components", out given)
            && int.Parse((string)given) > 1);
    }

    // Whether the face's counts are the table's: every face counts the points
    // by their coordinates and the cells by their offsets (gridquill_hl.h).
    private static bool Exact(Dictionary<string, object> mesh)
    {
        return long.Parse((string)mesh["nrCells"]) == Count(mesh, "offsets")
            && 3 * long.Parse((string)mesh["nrPoints"]) == Count(mesh, "points");
    }

    private static void Case(string name, Dictionary<string, object> c)
    {
        var meshes = ((List<object>)c["meshes"]).Cast<Dictionary<string, object>>().ToList();
        List<Mesh> pieces = meshes.Select(MeshOf).ToList();
        var expect = (Dictionary<string, object>)c["expect"];
        string path = Path.Combine(output, name + ".vtu");
        if (File.Exists(path))
            File.Delete(path);
        bool appended = Appended(c);
        ByteOrder order = Order(c);
        if (meshes.Any(CellRows))
        {
            Vtu.Write(path, pieces, appended, order);
            return;
        }
        if ((string)expect["verdict"] == "accepted")
        {
            var errors = Vtu.Check(pieces, appended, order).Where(p => p.IsError).ToList();
            ExpectEqual(errors.Count, 0, name + ": errors of the check ("
                        + string.Join("; ", errors.Select(p => p.Description)) + ")");
            Vtu.Write(path, pieces, appended, order);
            if (!meshes.All(KeepsTypes))
                return;
            byte[] written = File.ReadAllBytes(path);
            object bytes, hex;
            if (expect.TryGetValue("bytes", out bytes))
                Expect(written.SequenceEqual(Encoding.UTF8.GetBytes((string)bytes)),
                       name + ": the file's bytes");
            else if (expect.TryGetValue("hex", out hex))
                ExpectEqual(Hex(written), (string)hex, name + ": the file's bytes");
            return;
        }
        GridquillException refused = null;
        try
        {
            Vtu.Write(path, pieces, appended, order);
        }
        catch (GridquillException error)
        {
            refused = error;
        }
        if (refused == null)
        {
            Expect(false, name + ": written, the table refuses it");
            return;
        }
        Expect(!File.Exists(path), name + ": a refused mesh leaves no file");
        Expect(refused.Problem != null && refused.Problem.Refuses,
               name + ": the refusal's problem, from the library");
        if (!meshes.All(Exact))
            return;  // refused, for what the face's counts make of it
        string message = refused.LibraryMessage;
        long piece = long.Parse((string)expect["piece"], CultureInfo.InvariantCulture);
        Expect(message.StartsWith("gqhlWriteVtu: piece " + piece, StringComparison.Ordinal),
               name + ": " + message);
        object array, index, section;
        if (expect.TryGetValue("array", out array))
            Expect(message.Contains("array \"" + (string)array + "\""), name + ": " + message);
        if (expect.TryGetValue("index", out index))
            Expect(message.Contains("index " + (string)index + ":"), name + ": " + message);
        ExpectEqual(refused.Rule, (string)expect["rule"], name + ": rule");
        if (refused.Problem != null)
        {
            ExpectEqual(refused.Problem.Piece, (long?)piece, name + ": piece");
            ExpectEqual(refused.Problem.Section,
                        expect.TryGetValue("section", out section) ? (string)section : "",
                        name + ": section");
            ExpectEqual(refused.Problem.Index,
                        index == null ? (long?)null
                                      : long.Parse((string)index, CultureInfo.InvariantCulture),
                        name + ": index");
        }
    }

    // ---------------------------------------------------------------------
    // restarts.json

    private static float Float(object time)
    {
        return (float)double.Parse((string)time, CultureInfo.InvariantCulture);
    }

    private static string Entries(IEnumerable<PvdEntry> entries)
    {
        return string.Join("; ", entries.Select(e => e.Time.ToString("R", CultureInfo.InvariantCulture)
                                                     + " " + e.Part + " " + e.File));
    }

    private static string Entries(List<object> entries)
    {
        return Entries(entries.Cast<List<object>>().Select(e => new PvdEntry(
            Float(e[0]), int.Parse((string)e[1], CultureInfo.InvariantCulture), (string)e[2])));
    }

    // A .pvd up to its last element: the core ends its documents with an
    // empty line, which the table's texts leave out.
    private static string Document(string text)
    {
        return text == null ? null : text.TrimEnd('\n');
    }

    private static string Read(string path)
    {
        return File.Exists(path) ? File.ReadAllText(path, Encoding.UTF8) : null;
    }

    private static void Restarts(string file)
    {
        var table = (Dictionary<string, object>)Json.Parse(File.ReadAllText(file, Encoding.UTF8));
        ExpectEqual((string)table["version"], "1", "restarts version");
        var stepMesh = (Dictionary<string, object>)table["stepMesh"];
        Mesh mesh = MeshOf((Dictionary<string, object>)((List<object>)stepMesh["meshes"])[0]);
        foreach (Dictionary<string, object> c in ((List<object>)table["restarts"]).Cast<Dictionary<string, object>>())
        {
            string name = (string)c["name"];
            try
            {
                Restart(name, c, stepMesh, mesh);
            }
            catch (Exception error)
            {
                Expect(false, name + ": " + error);
            }
        }
    }

    private static void Restart(string name, Dictionary<string, object> c,
                                Dictionary<string, object> stepMesh, Mesh mesh)
    {
        string directory = Path.Combine(output, "restart-" + name);
        if (Directory.Exists(directory))
            Directory.Delete(directory, true);
        Directory.CreateDirectory(directory);
        string pvd = Path.Combine(directory, (string)c["stem"] + ".pvd");
        var original = (string)c["pvd"];
        if (original != null)
            File.WriteAllBytes(pvd, Encoding.UTF8.GetBytes(original));
        foreach (string file in ((List<object>)c["files"]).Cast<string>())
            File.WriteAllText(Path.Combine(directory, file), "old");
        var expect = (Dictionary<string, object>)c["expect"];
        double restartTime = double.Parse((string)c["restartTime"], CultureInfo.InvariantCulture);
        if ((string)expect["verdict"] == "refused")
        {
            GridquillException refused = null;
            try
            {
                TimeSeries.Resume(pvd, restartTime, Appended(stepMesh), Order(stepMesh)).Dispose();
            }
            catch (GridquillException error)
            {
                refused = error;
            }
            if (refused == null)
            {
                Expect(false, name + ": resumed, the table refuses it");
                return;
            }
            foreach (string text in ((List<object>)expect["message"]).Cast<string>())
                Expect(refused.LibraryMessage.Contains(text), name + ": " + refused.LibraryMessage
                       + " holds '" + text + "'");
            Expect(File.ReadAllBytes(pvd).SequenceEqual(Encoding.UTF8.GetBytes(original)),
                   name + ": the refused .pvd is left as it was");
            return;
        }
        var before = Directory.GetFiles(directory).ToDictionary(Path.GetFileName, Read);
        using (TimeSeries series = TimeSeries.Resume(pvd, restartTime, Appended(stepMesh),
                                                     Order(stepMesh)))
        {
            ExpectEqual(Entries(series.Entries), Entries((List<object>)expect["entries"]),
                        name + ": entries after the resume");
            ExpectEqual(Document(Read(pvd)), Document((string)expect["pvdAfterResume"]),
                        name + ": the .pvd after the resume");
            foreach (Dictionary<string, object> step in ((List<object>)expect["steps"]).Cast<Dictionary<string, object>>())
                foreach (string part in ((List<object>)step["parts"]).Cast<string>())
                    series.Write(double.Parse((string)step["time"], CultureInfo.InvariantCulture),
                                 mesh, int.Parse(part, CultureInfo.InvariantCulture));
            ExpectEqual(Entries(series.Entries), Entries((List<object>)expect["entriesAfterClose"]),
                        name + ": entries at the end");
        }
        string[] changed = Directory.GetFiles(directory, "*.vtu").Select(Path.GetFileName)
            .Where(f => !before.ContainsKey(f) || before[f] != Read(Path.Combine(directory, f)))
            .OrderBy(f => f, StringComparer.Ordinal).ToArray();
        ExpectEqual(string.Join(",", changed),
                    string.Join(",", ((List<object>)expect["stepFiles"]).Cast<string>()
                                .OrderBy(f => f, StringComparer.Ordinal)),
                    name + ": step files written");
        ExpectEqual(Document(Read(pvd)), Document((string)expect["pvdAfterClose"]),
                    name + ": the .pvd at the end");
    }

    // ---------------------------------------------------------------------
    // Threads of the checks

    // Each scope hands back the setting it replaced, a thread's default
    // stays with it, and a check finds the same fault on one thread as on
    // several (its points large enough to be split).
    private static void Threads()
    {
        ExpectEqual(Library.SetThreads(3), 0, "first process setting");
        ExpectEqual(Library.SetThreads(100), 3, "the process setting replaced");
        ExpectEqual(Library.SetThreads(5, ThreadScope.ThreadDefault), 0,
                    "the thread's default apart from the process's");
        ExpectEqual(Library.SetThreads(0), 64, "more than 64 count as 64");
        int seen = -1;
        var other = new System.Threading.Thread(
            () => seen = Library.SetThreads(7, ThreadScope.ThreadDefault));
        other.Start();
        other.Join();
        ExpectEqual(seen, 0, "another thread's default");
        ExpectEqual(Library.SetThreads(0, ThreadScope.ThreadDefault), 5, "this thread's default");
        try
        {
            Library.SetThreads(-1);
            Expect(false, "a negative count is taken");
        }
        catch (ArgumentOutOfRangeException)
        {
        }
        try
        {
            Library.SetThreads(1, (ThreadScope)7);
            Expect(false, "an unknown scope is taken");
        }
        catch (ArgumentException)
        {
        }

        const int nrPoints = 1 << 19;
        var points = new double[3 * nrPoints];
        for (int i = 0; i < points.Length; ++i)
            points[i] = i % 97;
        points[points.Length - 5] = double.NaN;
        var mesh = new Mesh(points, new long[] { 0, 1, 2, 3 }, new long[] { 4 }, new byte[] { 10 });
        foreach (int threads in new[] { 1, 4 })
        {
            Library.SetThreads(threads);
            var errors = Vtu.Check(new[] { mesh }).Where(p => p.IsError).ToList();
            ExpectEqual(errors.Count, 1, threads + " threads: errors");
            if (errors.Count == 1)
            {
                ExpectEqual(errors[0].Array, "points", threads + " threads: array");
                ExpectEqual(errors[0].Index, (long?)((points.Length - 5) / 3), threads + " threads: index");
            }
        }
        ExpectEqual(Library.SetThreads(0), 4, "the last setting");
    }

    private static int Main(string[] arguments)
    {
        if (arguments.Length != 5)
        {
            Console.Error.WriteLine("usage: HighLevelTest.exe <hl_layout> <cases.json> "
                                    + "<restarts.json> <output directory> <gridquill_hl.h>");
            return 2;
        }
        output = arguments[3];
        Directory.CreateDirectory(output);
        var steps = new List<KeyValuePair<string, Action>>
        {
            new KeyValuePair<string, Action>("declarations", () => Declarations(arguments[4])),
            new KeyValuePair<string, Action>("layout of the structures", () => Layout(arguments[0])),
            new KeyValuePair<string, Action>("table of mesh cases", () => Cases(arguments[1])),
            new KeyValuePair<string, Action>("table of restarts", () => Restarts(arguments[2])),
            new KeyValuePair<string, Action>("threads of the checks", Threads),
        };
        return Run(steps);
    }
}

// The JSON of the tables: objects as Dictionary<string, object>, arrays as
// List<object>, strings as string, numbers as their text (each read later
// in the type it is for), true/false/null as "true", "false" and null.
internal static class Json
{
    internal static object Parse(string text)
    {
        int at = 0;
        object value = Value(text, ref at);
        Space(text, ref at);
        if (at != text.Length)
            throw new FormatException("JSON: text after the value at " + at);
        return value;
    }

    private static void Space(string text, ref int at)
    {
        while (at < text.Length && char.IsWhiteSpace(text[at]))
            ++at;
    }

    private static object Value(string text, ref int at)
    {
        Space(text, ref at);
        if (at >= text.Length)
            throw new FormatException("JSON: unexpected end");
        char c = text[at];
        if (c == '{')
        {
            var found = new Dictionary<string, object>();
            ++at;
            Space(text, ref at);
            if (text[at] == '}')
            {
                ++at;
                return found;
            }
            while (true)
            {
                Space(text, ref at);
                string key = String(text, ref at);
                Space(text, ref at);
                Take(text, ref at, ':');
                found[key] = Value(text, ref at);
                Space(text, ref at);
                if (text[at] == ',')
                {
                    ++at;
                    continue;
                }
                Take(text, ref at, '}');
                return found;
            }
        }
        if (c == '[')
        {
            var found = new List<object>();
            ++at;
            Space(text, ref at);
            if (text[at] == ']')
            {
                ++at;
                return found;
            }
            while (true)
            {
                found.Add(Value(text, ref at));
                Space(text, ref at);
                if (text[at] == ',')
                {
                    ++at;
                    continue;
                }
                Take(text, ref at, ']');
                return found;
            }
        }
        if (c == '"')
            return String(text, ref at);
        int start = at;
        while (at < text.Length && "+-.0123456789eEtrufalsn".IndexOf(text[at]) >= 0)
            ++at;
        string word = text.Substring(start, at - start);
        if (word.Length == 0)
            throw new FormatException("JSON: unexpected '" + c + "' at " + start);
        return word == "null" ? null : word;
    }

    private static void Take(string text, ref int at, char c)
    {
        if (at >= text.Length || text[at] != c)
            throw new FormatException("JSON: expected '" + c + "' at " + at);
        ++at;
    }

    private static string String(string text, ref int at)
    {
        Take(text, ref at, '"');
        var found = new StringBuilder();
        while (text[at] != '"')
        {
            char c = text[at++];
            if (c != '\\')
            {
                found.Append(c);
                continue;
            }
            char e = text[at++];
            switch (e)
            {
                case 'n': found.Append('\n'); break;
                case 't': found.Append('\t'); break;
                case 'r': found.Append('\r'); break;
                case 'b': found.Append('\b'); break;
                case 'f': found.Append('\f'); break;
                case 'u':
                    found.Append((char)int.Parse(text.Substring(at, 4), NumberStyles.HexNumber,
                                                 CultureInfo.InvariantCulture));
                    at += 4;
                    break;
                default: found.Append(e); break;
            }
        }
        ++at;
        return found.ToString();
    }
}
