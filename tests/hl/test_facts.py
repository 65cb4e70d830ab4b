# SPDX-License-Identifier: BSD-3-Clause
"""Every fact that several files state must agree with its one source: the
19 core names of include/gridquill.h, the gqhl names of
include/gridquill_hl.h, and the GQ_DATA_TYPE_*, GQ_DATA_ATTRIBUTE_* and
GQ_BYTE_ORDER_* numbers of include/gridquill.h. The files are parsed as
text, so that a copy that drifts fails here and not in a user's program."""

import glob
import os
import re
import subprocess
import unittest

ROOT = os.environ.get("GRIDQUILL_SOURCE_DIR",
                      os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding="utf-8") as f:
        return f.read()


def files(pattern):
    return sorted(glob.glob(os.path.join(ROOT, pattern)))


def header_functions(text, macro):
    """The functions declared `MACRO type name(` at the start of a line."""
    return re.findall(r"^" + macro + r"\s+[\w\s\*]*?\b(\w+)\s*\(", text, re.M)


CORE = header_functions(read("include", "gridquill.h"), "GRIDQUILL_API")
HL = header_functions(read("include", "gridquill_hl.h"), "GQHL_API")
MPI = header_functions(read("include", "gridquill_mpi.h"), "GQMPI_API")


def version_script(text):
    body = text.split("global:")[1].split("local:")[0]
    return re.findall(r"(\w+)\s*;", body)


def header_enums(prefix):
    """{normalized member name: number} of a GQ_* enumeration."""
    text = read("include", "gridquill.h")
    return {m.group(1).replace("_", "").lower(): int(m.group(2))
            for m in re.finditer(r"\b" + prefix + r"(\w+)\s*=\s*(\d+)", text)}


def members(text, pattern):
    """{normalized name: number} of `Name = 3` lines in the block after pattern."""
    match = re.search(pattern + r"[^{]*\{([^}]*)\}", text)
    if not match:
        raise AssertionError("no block for " + pattern)
    return {m.group(1).replace("_", "").lower(): int(m.group(2))
            for m in re.finditer(r"(\w+)\s*=\s*(\d+)", match.group(1))}


class CoreNames(unittest.TestCase):
    def test_the_header_declares_19_functions(self):
        self.assertEqual(len(CORE), 19, CORE)
        self.assertEqual(len(set(CORE)), 19)

    def test_export_lists_hold_exactly_the_header_names(self):
        lists = {
            "src/api/exports.map": version_script(read("src", "api", "exports.map")),
            "src/api/gridquill.def": read("src", "api", "gridquill.def").split("EXPORTS")[1].split(),
            "tests/api/exports.txt": read("tests", "api", "exports.txt").split(),
        }
        for name, listed in lists.items():
            with self.subTest(file=name):
                self.assertEqual(sorted(listed), sorted(CORE))

    def face_names(self, names, face, companion=()):
        """companion: the functions of a companion library that the face
        binds as well (the MPI companion's, in Fortran)."""
        core = sorted(n for n in names if not n.startswith("gqhl") and n in CORE)
        unknown = sorted(n for n in names if not n.startswith("gqhl") and n not in CORE
                         and n not in companion and n != n.lower())
        gqhl = sorted(n for n in names if n.startswith("gqhl"))
        with self.subTest(face=face):
            self.assertEqual(core, sorted(CORE))
            self.assertEqual(unknown, [], "names that are no core function")
            self.assertEqual(sorted(set(gqhl) - set(HL)), [], "names that are no gqhl function")

    def test_python_declares_every_core_function(self):
        text = read("bindings", "python", "gridquill", "_native.py")
        block = text.split("PROTOTYPES = {")[1].split("\n}")[0]
        names = re.findall(r'^\s*"(\w+)"\s*:', block, re.M)
        for path in files("bindings/python/gridquill/*.py"):
            with open(path, encoding="utf-8") as f:
                names += [n for n in re.findall(r'"(gqhl\w+)"', f.read())]
        self.face_names(names, "python")

    def test_csharp_declares_every_core_function(self):
        names = []
        for path in files("bindings/csharp/*.cs"):
            with open(path, encoding="utf-8") as f:
                # The declarations of gridquill's libraries; those of the
                # system's (kernel32.dll) name their library in quotes.
                for library, name in re.findall(
                        r"\[DllImport\(([^,)]*)[^\]]*\][^;]*?static\s+extern\s+[\w\[\]]+\s+(\w+)\s*\(",
                        f.read()):
                    if not library.strip().startswith('"'):
                        names.append(name)
        self.assertEqual(len(names), len(set(names)), "a function declared twice")
        self.face_names(names, "csharp")

    def test_fortran_binds_every_core_function(self):
        names = []
        for path in files("bindings/fortran/*.f90"):
            with open(path, encoding="utf-8") as f:
                names += re.findall(r"bind\s*\(\s*c\s*,\s*name\s*=\s*['\"](\w+)['\"]", f.read(), re.I)
        self.assertTrue(MPI)
        self.face_names(names, "fortran", MPI)


class HlNames(unittest.TestCase):
    def test_the_export_map_holds_exactly_the_header_names(self):
        self.assertTrue(HL)
        self.assertEqual(len(HL), len(set(HL)))
        self.assertEqual(sorted(version_script(read("src", "hl", "exports.map"))), sorted(HL))

    def test_the_built_library_exports_header_names_only(self):
        library = os.environ.get("GQHL_LIBRARY")
        if not library or not library.endswith((".so", ".dylib")) and ".so." not in library:
            self.skipTest("no shared high-level library given")
        out = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True,
                             text=True, check=True).stdout
        exported = sorted({line.split()[-1].split("@")[0] for line in out.splitlines()
                           if len(line.split()) == 3 and line.split()[1] in "TtWDBR"})
        self.assertEqual(sorted(set(exported) - set(HL)), [], "exports beyond the header")
        # The series' functions come with their own sources.
        missing = [n for n in HL if n not in exported and not n.startswith("gqhlSeries")]
        self.assertEqual(missing, [])


class Numbers(unittest.TestCase):
    SOURCES = {
        "GQ_DATA_TYPE_": {
            "include/gridquill.hpp": r"enum class DataType",
            "include/gridquill_rules.hpp": r"enum class Type\b",
            "bindings/csharp/Enums.cs": r"enum DataType",
            "bindings/python/gridquill/_records.py": None,
        },
        "GQ_DATA_ATTRIBUTE_": {
            "include/gridquill.hpp": r"enum class Attribute",
            "include/gridquill_rules.hpp": r"enum class Role\b",
            "bindings/csharp/Enums.cs": r"enum DataAttribute",
            "bindings/python/gridquill/_records.py": None,
        },
        "GQ_BYTE_ORDER_": {
            "include/gridquill.hpp": r"enum class ByteOrder",
            "include/gridquill_rules.hpp": r"enum class ByteOrder",
            "bindings/csharp/Enums.cs": r"enum ByteOrder",
            "bindings/python/gridquill/_records.py": None,
        },
    }
    PYTHON_CLASSES = {"GQ_DATA_TYPE_": "DataType", "GQ_DATA_ATTRIBUTE_": "Attribute",
                      "GQ_BYTE_ORDER_": "ByteOrder"}

    def python_members(self, prefix):
        text = read("bindings", "python", "gridquill", "_records.py")
        block = text.split("class " + self.PYTHON_CLASSES[prefix] + "(")[1]
        block = re.split(r"\n(?=\S)", block, maxsplit=1)[0]
        return {m.group(1).replace("_", "").lower(): int(m.group(2))
                for m in re.finditer(r"^\s+([A-Z_0-9]+)\s*=\s*(\d+)", block, re.M)}

    def hpp_members(self, text, pattern, prefix):
        """gridquill.hpp names the C constants instead of numbers."""
        match = re.search(pattern + r"[^{]*\{([^}]*)\}", text)
        c = header_enums(prefix)
        out = {}
        for m in re.finditer(r"(\w+)\s*=\s*(\w+)", match.group(1)):
            value = m.group(2)
            out[m.group(1).lower()] = (c[value[len(prefix):].replace("_", "").lower()]
                                       if value.startswith(prefix) else int(value))
        return out

    def test_every_copy_has_the_headers_numbers(self):
        for prefix, sources in self.SOURCES.items():
            want = header_enums(prefix)
            self.assertTrue(want, prefix)
            for path, pattern in sources.items():
                with self.subTest(prefix=prefix, file=path):
                    if pattern is None:
                        got = self.python_members(prefix)
                    elif path.endswith("gridquill.hpp"):
                        got = self.hpp_members(read(path), pattern, prefix)
                    else:
                        got = members(read(path), pattern)
                    self.assertEqual(got, want)
            with self.subTest(prefix=prefix, file="bindings/fortran"):
                text = "".join(read(os.path.relpath(p, ROOT)) for p in files("bindings/fortran/*.f90"))
                got = {m.group(1).replace("_", "").lower(): int(m.group(2))
                       for m in re.finditer(r"parameter,\s*public\s*::\s*" + prefix + r"(\w+)\s*=\s*(\d+)", text)}
                self.assertEqual(got, want)


class HlNumbers(unittest.TestCase):
    """The GQHL_FORMAT_*, GQHL_SEVERITY_*, GQHL_ERROR_*, GQHL_THREADS_*, GQHL_REPEATS_* and
    GQHL_NONE numbers of include/gridquill_hl.h in each face that restates
    them, and the C++ face's enumerations that name them."""

    @staticmethod
    def header():
        text = read("include", "gridquill_hl.h")
        found = {m.group(1): int(m.group(2))
                 for m in re.finditer(r"\b(GQHL_(?:FORMAT|SEVERITY|ERROR|THREADS|REPEATS)_\w+)\s*=\s*(\d+)",
                                      text)}
        if re.search(r"#define\s+GQHL_NONE\s+UINT64_MAX\b", text):
            found["GQHL_NONE"] = 2**64 - 1
        return found

    def test_the_header_has_the_numbers(self):
        self.assertEqual(sorted(self.header()),
                         ["GQHL_ERROR_CALL", "GQHL_ERROR_FILE", "GQHL_ERROR_MEMORY",
                          "GQHL_ERROR_NONE", "GQHL_ERROR_REFUSAL", "GQHL_FORMAT_APPENDED",
                          "GQHL_FORMAT_TEXT", "GQHL_NONE", "GQHL_REPEATS_REFUSED",
                          "GQHL_REPEATS_REPLACE", "GQHL_SEVERITY_ERROR",
                          "GQHL_SEVERITY_WARNING", "GQHL_THREADS_PROCESS",
                          "GQHL_THREADS_THREAD_DEFAULT"])

    def test_every_face_has_the_headers_numbers(self):
        want = self.header()

        def python():
            text = read("bindings", "python", "gridquill", "_hl.py")
            got = {"GQHL_" + m.group(1): int(m.group(2))
                   for m in re.finditer(r"^((?:FORMAT|SEVERITY|ERROR|THREADS|REPEATS)_\w+)\s*=\s*(\d+)\s*$", text,
                                        re.M)}
            if re.search(r"^NONE\s*=\s*2\*\*64\s*-\s*1\s*$", text, re.M):
                got["GQHL_NONE"] = 2**64 - 1
            return got

        def csharp():
            text = read("bindings", "csharp", "NativeMethods.cs")
            got = {m.group(1): int(m.group(2))
                   for m in re.finditer(r"const\s+int\s+(GQHL_\w+)\s*=\s*(\d+)\s*;", text)}
            if re.search(r"const\s+ulong\s+GQHL_NONE\s*=\s*ulong\.MaxValue\s*;", text):
                got["GQHL_NONE"] = 2**64 - 1
            return got

        def fortran():
            # integer(c_int64_t) holds UINT64_MAX as -1, its two's complement.
            text = read("bindings", "fortran", "gridquill_hl.f90")
            return {m.group(1): int(m.group(2)) % 2**64
                    for m in re.finditer(r"parameter,\s*public\s*::\s*(GQHL_\w+)\s*=\s*(-?\d+)",
                                         text)}

        for face, numbers in (("python", python), ("csharp", csharp), ("fortran", fortran)):
            with self.subTest(face=face):
                self.assertEqual(numbers(), want)

    def test_the_cxx_scopes_name_every_threads_number(self):
        # gridquill.hpp names the C constants; each must be one, once.
        text = read("include", "gridquill.hpp")
        match = re.search(r"enum class ThreadScope[^{]*\{([^}]*)\}", text)
        self.assertIsNotNone(match, "no ThreadScope in gridquill.hpp")
        named = re.findall(r"\w+\s*=\s*(\w+)", match.group(1))
        want = sorted(n for n in self.header() if n.startswith("GQHL_THREADS_"))
        self.assertEqual(sorted(named), want)
        self.assertEqual(len(named), len(set(named)))

    def test_the_csharp_scopes_name_every_threads_number(self):
        text = read("bindings", "csharp", "Enums.cs")
        match = re.search(r"enum ThreadScope[^{]*\{([^}]*)\}", text)
        self.assertIsNotNone(match, "no ThreadScope in Enums.cs")
        named = re.findall(r"\w+\s*=\s*HighLevelNumbers\.(\w+)", match.group(1))
        want = sorted(n for n in self.header() if n.startswith("GQHL_THREADS_"))
        self.assertEqual(sorted(named), want)


if __name__ == "__main__":
    unittest.main()
