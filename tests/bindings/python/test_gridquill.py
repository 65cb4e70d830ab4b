# SPDX-License-Identifier: BSD-3-Clause
"""The Python binding (bindings/python/gridquill): loading, the ctypes
declarations against the C header, errors, numpy arrays and their lifetime,
and the write_vtu / write_pvd / TimeSeries layer, with files read back by
VTK's reader. Run with /usr/bin/python3; GRIDQUILL_LIBRARY names the built
library and GRIDQUILL_HEADER the public header."""

import ctypes
import gc
import os
import re
import shutil
import subprocess
import sys
import textwrap
import unittest
import warnings
import weakref
import xml.etree.ElementTree as ET

import numpy as np

import gridquill as gq
from readers import ReaderTestCase, load_vtk

LIBRARY = os.environ["GRIDQUILL_LIBRARY"]
HL_LIBRARY = os.environ["GRIDQUILL_HL_LIBRARY"]
PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(gq.__file__)))
A = gq.Attribute

TETRA = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]], np.float64)
CELLS = [[0, 1, 2, 3], [1, 2, 3, 4]]
TEXT_NOT_FINITE = ("; VTK reads a text -inf as inf and rejects a text array that ends in nan "
                   "or inf")


def c_type_of(text):
    """The ctypes type of a parameter type written in the header."""
    text = " ".join(text.replace("*", " * ").split())
    pointers = text.count("*")
    base = text.replace("*", "").replace("const", "").split()[0]
    if base == "char":
        return {1: ctypes.c_char_p, 2: ctypes.POINTER(ctypes.c_char_p)}[pointers]
    if pointers == 0:
        return {"uint64_t": ctypes.c_uint64, "uint32_t": ctypes.c_uint32,
                "int32_t": ctypes.c_int32, "float": ctypes.c_float}[base]
    return {1: ctypes.c_void_p, 2: ctypes.POINTER(ctypes.c_void_p)}[pointers]


def header_prototypes():
    with open(os.environ["GRIDQUILL_HEADER"]) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    found = {}
    for result, name, params in re.findall(r"GRIDQUILL_API\s+(\w+)\s+(\w+)\s*\(([^)]*)\)", text):
        params = [] if params.strip() in ("", "void") else [
            re.sub(r"\s*\w+$", "", p.strip()) for p in params.split(",")]
        found[name] = (result, [c_type_of(p) for p in params])
    return found


def has_series():
    try:
        gq._native.hl_library().gqhlSeriesCreate
    except (AttributeError, OSError):
        return False
    return True


needs_series = unittest.skipUnless(has_series(), "the high-level library has no time series")


def run_python(code, env, cwd=None):
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd,
                          capture_output=True, text=True, timeout=120)


class Loading(unittest.TestCase):
    """Each way of finding the library, in a fresh interpreter."""

    def setUp(self):
        self.dir = os.path.realpath(self.enterContext_tmp())
        self.env = {k: v for k, v in os.environ.items()
                    if k not in (gq.ENVIRONMENT_VARIABLE, gq._native.HL_ENVIRONMENT_VARIABLE,
                                 "LD_LIBRARY_PATH", "PYTHONPATH")}

    def enterContext_tmp(self):
        import tempfile
        path = tempfile.mkdtemp(prefix="gridquill-load-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def copy_package(self, with_library):
        shutil.copytree(os.path.join(PACKAGE, "gridquill"), os.path.join(self.dir, "gridquill"))
        if with_library:
            shutil.copy(LIBRARY, os.path.join(self.dir, "gridquill", "libgridquill.so.0"))
        self.env["PYTHONPATH"] = self.dir

    def loaded_from(self, env):
        child = run_python("import gridquill; print(gridquill.library()._name)", env, self.dir)
        self.assertEqual(child.returncode, 0, child.stderr)
        return child.stdout.strip()

    def test_environment_variable(self):
        self.copy_package(with_library=True)
        env = dict(self.env, GRIDQUILL_LIBRARY=LIBRARY)
        self.assertEqual(self.loaded_from(env), LIBRARY)

    def test_wrong_environment_variable_is_an_error_naming_it(self):
        self.copy_package(with_library=True)
        env = dict(self.env, GRIDQUILL_LIBRARY="/nonexistent/libgridquill.so.0")
        child = run_python("import gridquill; gridquill.library()", env, self.dir)
        self.assertNotEqual(child.returncode, 0)
        self.assertIn("/nonexistent/libgridquill.so.0", child.stderr)
        self.assertIn("GRIDQUILL_LIBRARY", child.stderr)

    def test_next_to_the_package(self):
        self.copy_package(with_library=True)
        self.assertEqual(self.loaded_from(self.env),
                         os.path.join(self.dir, "gridquill", "libgridquill.so.0"))

    def test_high_level_library_beside_the_core(self):
        # Found as the core is (named, next to the package), or in a build
        # tree beside the core that was named; always loaded after the core.
        code = ("import numpy as np, gridquill as gq\n"
                "gq.write_vtu('t.vtu', np.eye(4, 3), [[0, 1, 2, 3]], 10)\n"
                "print(gq._native.hl_library()._name)")
        build_tree = os.path.join(os.path.dirname(LIBRARY), "src", "hl")
        self.copy_package(with_library=False)
        cases = {
            "named": (dict(GRIDQUILL_LIBRARY=LIBRARY, GRIDQUILL_HL_LIBRARY=HL_LIBRARY),
                      HL_LIBRARY),
            "in the build tree of the named core": (dict(GRIDQUILL_LIBRARY=LIBRARY),
                                                    os.path.join(build_tree,
                                                                 "libgridquill_hl.so.0")),
        }
        if os.path.isdir(build_tree):
            for case, (variables, expected) in cases.items():
                with self.subTest(case):
                    child = run_python(code, dict(self.env, **variables), self.dir)
                    self.assertEqual(child.returncode, 0, child.stderr)
                    self.assertEqual(child.stdout.strip(), expected)
        shutil.copy(LIBRARY, os.path.join(self.dir, "gridquill", "libgridquill.so.0"))
        shutil.copy(HL_LIBRARY, os.path.join(self.dir, "gridquill", "libgridquill_hl.so.0"))
        with self.subTest("next to the package"):
            child = run_python(code, self.env, self.dir)
            self.assertEqual(child.returncode, 0, child.stderr)
            self.assertEqual(child.stdout.strip(),
                             os.path.join(self.dir, "gridquill", "libgridquill_hl.so.0"))
        child = run_python(code, dict(self.env, GRIDQUILL_HL_LIBRARY="/nonexistent/hl.so"),
                           self.dir)
        self.assertNotEqual(child.returncode, 0)
        self.assertIn("/nonexistent/hl.so", child.stderr)
        self.assertIn("GRIDQUILL_HL_LIBRARY", child.stderr)

    def test_system_loader(self):
        self.copy_package(with_library=False)
        env = dict(self.env, LD_LIBRARY_PATH=os.path.dirname(LIBRARY))
        self.assertEqual(self.loaded_from(env), "libgridquill.so.0")
        child = run_python("import gridquill; gridquill.library()", self.env, self.dir)
        self.assertNotEqual(child.returncode, 0)
        self.assertIn("cannot load the gridquill library", child.stderr)


class Declarations(unittest.TestCase):

    def test_every_export_is_declared_as_the_header_declares_it(self):
        header = header_prototypes()
        self.assertEqual(len(header), 19)
        self.assertEqual(set(header), set(gq._native.PROTOTYPES))
        library = gq.library()
        for name, (result, params) in header.items():
            with self.subTest(name):
                self.assertEqual(result, "bool")
                function = getattr(library, name)
                self.assertIs(function.restype, ctypes.c_bool)
                self.assertEqual(list(function.argtypes), params)

    def test_high_level_functions_are_declared_as_the_header_declares_them(self):
        header = os.path.join(os.path.dirname(os.environ["GRIDQUILL_HEADER"]), "gridquill_hl.h")
        with open(header) as f:
            text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
        found = re.findall(r"GQHL_API\s+([\w\s*]+?)\s*\b(gqhl\w+)\s*\(([^)]*)\)", text)
        self.assertEqual({name for _, name, _ in found}, set(gq._hl.PROTOTYPES))
        results = {"bool": ctypes.c_bool, "void": None, "uint64_t": ctypes.c_uint64,
                   "int32_t": ctypes.c_int32, "const char*": ctypes.c_char_p}
        library = gq._native.hl_library()
        for result, name, params in found:
            with self.subTest(name):
                count = 0 if params.strip() in ("", "void") else len(params.split(","))
                function = getattr(library, name)
                self.assertIs(function.restype, results[" ".join(result.split())
                                                        .replace(" *", "*")])
                self.assertEqual(len(function.argtypes), count)
        for struct in (gq._hl.GqhlArray, gq._hl.GqhlField, gq._hl.GqhlMesh,
                       gq._hl.GqhlWriteOptions, gq._hl.GqhlProblem, gq._hl.GqhlCellType):
            with self.subTest(struct.__name__):
                body = re.search(r"typedef struct %s \{(.*?)\}" % struct.__name__, text,
                                 re.S).group(1)
                fields = re.findall(r"(\w+)(?:\[\w*\])?;", body)
                self.assertEqual([f[0] for f in struct._fields_], fields)

    def test_success_clears_the_last_error(self):
        library = gq.library()
        with gq.Piece() as piece:
            with self.assertRaises(gq.Error):
                piece.set_number_of_cells(0)
            self.assertTrue(library.hasErrorOccurred())
            piece.set_number_of_cells(1)
            self.assertFalse(library.hasErrorOccurred())
        message = ctypes.c_char_p(b"kept")
        self.assertFalse(library.getLastErrorMessage(ctypes.byref(message)))
        self.assertIsNone(message.value)

    def test_garbage_collection_does_not_clear_the_last_error(self):
        # A record freed by the collector at any moment would clear the
        # message of the call that just failed: it is freed before the next
        # call instead.
        library = gq.library()
        with self.assertRaises(gq.Error):
            gq.Piece().set_number_of_cells(0)
        cycle = [gq.DataArray.text([1.0], "garbage")]
        cycle.append(cycle)
        with self.assertRaises(gq.Error) as caught:
            gq.write_pvd_file("", [])
        del cycle
        gc.collect()
        self.assertTrue(library.hasErrorOccurred())
        self.assertEqual(caught.exception.message, "WritePvdFile: No filename is given")
        self.assertTrue(gq._records._collected)
        gq.Piece().close()
        self.assertEqual(gq._records._collected, [])


class Errors(ReaderTestCase):
    """A false result raises gq.Error with the function and the library's
    message; misuse that C cannot detect raises before C is called."""

    def test_false_results_raise_with_the_last_error(self):
        piece = gq.Piece()
        self.records.append(piece)
        points = gq.DataArray.text(TETRA, "points")
        self.records.append(points)
        item = gq.PvdItem(0.0, 0, "a.vtu")
        self.records.append(item)
        cases = [
            (lambda: piece.set_number_of_points(0), "setPieceNrPoints",
             "setPieceNrPoints: number of points is equal to zero"),
            (lambda: gq.DataArray.text(np.zeros(0), "x"), "createTextDataArray",
             "createTextDataArray: Given data has zero size"),
            (lambda: gq.DataArray.appended(np.zeros(0), "x"), "createAppendedDataArray",
             "createAppendedDataArray: Given data has zero size"),
            (lambda: gq.write_vtu_file(self.path("a.vtu"), piece), "writeVtuFile",
             "AddPiece: no points data array in piece"),
            (lambda: gq.write_vtu_file(self.path("a.vtu"), []), "writeVtuFile",
             "writeVtuFile: number of pieces is equal to zero"),
            (lambda: gq.write_vtu_file("", piece), "writeVtuFile",
             "writeVtuFile: No filename is given"),
            (lambda: gq.write_vtu_file(self.path("a.vtu"), piece, 2), "writeVtuFile",
             "Unknown ByteOrder"),
            (lambda: gq.write_pvd_file("", [item]), "writePvdFile",
             "WritePvdFile: No filename is given"),
            (lambda: gq.write_pvd_file(self.path("a.pvd"), []), "writePvdFile",
             "writePvdFile: number of items is equal to zero"),
        ]
        for call, function, message in cases:
            with self.subTest(message):
                with self.assertRaises(gq.Error) as caught:
                    call()
                self.assertEqual((caught.exception.function, caught.exception.message),
                                 (function, message))
                # A failed creation names its array; other calls have none.
                array = "x" if function.startswith("create") else None
                self.assertEqual(caught.exception.array, array)
                self.assertEqual(str(caught.exception),
                                 message + (" (array 'x')" if array else ""))

    def test_unwritable_file_is_reported(self):
        missing = self.path("no/such/dir/a.pvd")
        item = gq.PvdItem(0.0, 0, "a.vtu")
        self.records.append(item)
        with self.assertRaises(gq.Error) as caught:
            gq.write_pvd_file(missing, [item])
        self.assertTrue(caught.exception.message.startswith("saveXmlDocument: "),
                        caught.exception.message)
        self.assertIn(missing, caught.exception.message)

    def test_arguments_checked_before_the_call(self):
        cases = [
            (OverflowError, lambda: gq.DataArray.text([1], "x", components=2**31)),
            (OverflowError, lambda: gq.DataArray.text([1], "x", attribute=-2**31 - 1)),
            (OverflowError, lambda: gq.Piece(number_of_points=-1)),
            (OverflowError, lambda: gq.PvdItem(0.0, 2**31, "a")),
            (TypeError, lambda: gq.Piece(number_of_points=2.5)),
            (ValueError, lambda: gq.DataArray.text([1], "a\0b")),
            (TypeError, lambda: gq.DataArray.text([1], 5)),
            (TypeError, lambda: gq.DataArray.text(np.array([1j]), "complex")),
            (TypeError, lambda: gq.DataArray.appended(np.array(["a"]), "text")),
            (TypeError, lambda: gq.Piece(points=np.zeros((1, 3)))),
            (TypeError, lambda: gq.write_vtu_file(self.path("a.vtu"), [object()])),
        ]
        for error, call in cases:
            with self.subTest(error=error.__name__):
                with self.assertRaises(error):
                    call()


class Arrays(ReaderTestCase):

    def tetra_piece(self, arrays, make=gq.DataArray.text):
        keep = [make(TETRA, "p"), make(np.array(CELLS).ravel(), "c"),
                make(np.array([4, 8]), "o"), make(np.array([10, 10], np.uint8), "t")]
        self.records.extend(keep)
        piece = gq.Piece(5, 2, *keep, point_data=arrays)
        self.records.append(piece)
        return piece

    def read_point_data(self, arrays, make=gq.DataArray.text):
        path = self.path("a.vtu")
        gq.write_vtu_file(path, self.tetra_piece(arrays, make))
        return load_vtk(path).arrays("point")

    def test_dtype_mapping(self):
        D = gq.DataType
        for dtype, want in [("i1", D.INT8), ("u1", D.UINT8), ("<i2", D.INT16), (">i2", D.INT16),
                            ("u2", D.UINT16), ("i4", D.INT32), ("u4", D.UINT32),
                            (">i8", D.INT64), ("u8", D.UINT64), ("f2", D.FLOAT32),
                            ("f4", D.FLOAT32), (">f8", D.FLOAT64), ("?", D.UINT8)]:
            with self.subTest(dtype):
                self.assertEqual(gq.data_type_of(dtype), want)
        for dtype in ("c8", "O", "U3", "M8[s]", "g"):
            with self.subTest(dtype):
                with self.assertRaises(TypeError):
                    gq.data_type_of(dtype)

    def test_any_numeric_dtype_and_layout_reads_back(self):
        base = np.array([[1, -2, 3], [4, 5, -6], [7, 8, 9], [10, 11, 12], [13, 14, 15]])
        inputs = {
            "big-endian int32": base.astype(">i4"),
            "fortran order": np.asfortranarray(base.astype(np.int16)),
            "strided": np.repeat(base.astype(np.float64), 2, axis=1)[:, ::2],
            "float16": base.astype(np.float16),
            "bool": base > 4,
            "list": base.tolist(),
            "uint8 columns": base.astype(np.uint8)[:, 1],
        }
        for make in (gq.DataArray.text, gq.DataArray.appended):
            for name, values in inputs.items():
                with self.subTest(name, make=make.__name__):
                    array = make(values, "v")
                    self.records.append(array)
                    want = np.asarray(values)
                    ((_, got, components),) = self.read_point_data([array], make)
                    self.assertEqual(components, 1 if want.ndim == 1 else want.shape[1])
                    self.assertEqual(got.dtype, gq.numpy_dtype(gq.data_type_of(want.dtype)))
                    np.testing.assert_array_equal(got.reshape(want.shape), want)

    def test_appended_is_zero_copy_when_it_can_be(self):
        native = np.arange(15.0).reshape(5, 3)
        cases = [(native, True), (native[1:4], True), (native.astype(">f8"), False),
                 (native[:, :2], False), (native > 3, True)]
        for values, shared in cases:
            with self.subTest(dtype=values.dtype.str, shape=values.shape):
                with gq.DataArray.appended(values, "v") as array:
                    self.assertEqual(np.shares_memory(array.buffer, values), shared)

    def test_appended_keeps_its_buffer_alive_until_closed(self):
        values = np.linspace(0.0, 1.0, 5) * np.pi
        expected = values.copy()
        alive = weakref.ref(values)
        array = gq.DataArray.appended(values, "v")
        del values
        gc.collect()
        garbage = [np.full(5, -1.0) for _ in range(1000)]   # reuse freed memory
        self.assertIsNotNone(alive())
        ((_, got, _),) = self.read_point_data([array], gq.DataArray.appended)
        np.testing.assert_array_equal(got, expected)
        array.close()
        del garbage
        gc.collect()
        self.assertIsNone(alive(), "closing the record releases the buffer")

    def test_text_copies_the_values_at_once(self):
        values = np.arange(5.0)
        array = gq.DataArray.text(values, "v")
        self.records.append(array)
        self.assertIsNone(array.buffer)
        values[:] = -1
        ((_, got, _),) = self.read_point_data([array])
        np.testing.assert_array_equal(got, np.arange(5.0))

    def test_piece_keeps_its_arrays_alive(self):
        def build():
            return gq.Piece(5, 2, gq.DataArray.appended(TETRA * 2, "p"),
                            gq.DataArray.appended(np.array(CELLS).ravel(), "c"),
                            gq.DataArray.appended(np.array([4, 8]), "o"),
                            gq.DataArray.appended(np.array([10, 10], np.uint8), "t"),
                            point_data=[gq.DataArray.appended(np.arange(5.0) + 0.5, "T")])
        piece = build()
        self.records.append(piece)
        gc.collect()
        garbage = [np.zeros(64) for _ in range(1000)]
        path = self.path("kept.vtu")
        gq.write_vtu_file(path, piece)
        result = load_vtk(path)
        np.testing.assert_array_equal(result.points(), TETRA * 2)
        np.testing.assert_array_equal(result.arrays("point")[0][1], np.arange(5.0) + 0.5)
        del garbage

    def test_records_are_freed_once_on_close_exit_or_collection(self):
        with gq.DataArray.text([1.0], "v") as array:
            self.assertTrue(array.is_open)
        self.assertFalse(array.is_open)
        array.close()                       # a second close does nothing
        with self.assertRaises(ValueError):
            array.handle
        for make in (lambda: gq.DataArray.appended(np.ones(3), "v"), gq.Piece,
                     lambda: gq.PvdItem(1.0, 0, "a.vtu")):
            record = make()
            finalizer = record._finalizer
            self.assertTrue(finalizer.alive)
            del record
            gc.collect()
            self.assertFalse(finalizer.alive, "collection frees the C record")

    def test_closed_records_are_not_written(self):
        array = gq.DataArray.text(np.arange(5.0), "T")
        piece = self.tetra_piece([array])
        array.close()
        with self.assertRaisesRegex(ValueError, "closed DataArray 'T'"):
            gq.write_vtu_file(self.path("a.vtu"), piece)
        piece.close()
        with self.assertRaisesRegex(ValueError, "closed Piece"):
            gq.write_vtu_file(self.path("a.vtu"), piece)
        self.assertFalse(os.path.exists(self.path("a.vtu")))

    def test_one_array_in_two_pieces(self):
        shared = gq.DataArray.appended(np.arange(5.0), "T", A.SCALARS)
        self.records.append(shared)
        pieces = [self.tetra_piece([shared], gq.DataArray.appended) for _ in range(2)]
        path = self.path("two.vtu")
        gq.write_vtu_file(path, pieces)
        ((name, got, _),) = load_vtk(path).arrays("point")
        np.testing.assert_array_equal(got, np.tile(np.arange(5.0), 2))


class Threads(ReaderTestCase):
    """Records used from several threads at once. Each case runs in a child
    interpreter: before the fixes they died there (freed memory read by a
    write) or raised in some of the threads."""

    def run_child(self, code, *arguments):
        child = subprocess.run([sys.executable, "-c", code, *arguments], capture_output=True,
                               text=True, timeout=240)
        self.assertEqual((child.returncode, child.stdout), (0, "ok\n"), child.stderr)

    def test_collected_records_are_freed_once_by_racing_threads(self):
        # The queue's test and its pop are one step apart; the interpreter
        # may switch threads between them, which the list below makes
        # certain: every thread then sees the last entry and pops it.
        self.run_child(textwrap.dedent("""
            import threading, time
            import gridquill as gq
            class Yielding(list):
                def __len__(self):
                    count = list.__len__(self)
                    time.sleep(0)
                    return count
            gq._records._collected = Yielding()
            freed = []
            library = gq.library()
            real_delete = library.deleteDataArray
            class Counting:
                def __call__(self, handle):
                    freed.append(handle)
                    return real_delete(handle)
            library.deleteDataArray = Counting()
            errors = []
            def release(start):
                start.wait()
                try:
                    gq.release_collected()
                except Exception as error:
                    errors.append(repr(error))
            for round in range(10):
                records = [gq.DataArray.text([1.0], "garbage") for _ in range(50)]
                del records
                start = threading.Barrier(8)
                threads = [threading.Thread(target=release, args=(start,)) for _ in range(8)]
                for thread in threads:
                    thread.start()
                for thread in threads:
                    thread.join()
            assert errors == [], errors[:3]
            assert len(gq._records._collected) == 0
            assert len(freed) == 10 * 50, len(freed)
            print("ok")
            """))

    def test_close_on_another_thread_waits_for_the_write(self):
        # A text array of 1e6 points holds its text in memory that is given
        # back to the system when freed: read after close, the write failed
        # or crashed. Now close() returns once the write is done with it.
        self.run_child(textwrap.dedent("""
            import sys, threading
            import numpy as np
            import gridquill as gq
            from readers import load_vtk
            n = 1000000
            coordinates = np.arange(3 * n, dtype=np.float64).reshape(n, 3) * 0.25
            points = gq.DataArray.text(coordinates, "points")
            cells = [gq.DataArray.text(np.array(v), name) for v, name in
                     (([0], "connectivity"), ([1], "offsets"),
                      (np.array([1], np.uint8), "types"))]
            piece = gq.Piece(n, 1, points, *cells)
            writing = threading.Event()
            failed = []
            def write():
                writing.set()
                try:
                    gq.write_vtu_file(sys.argv[1], piece)
                except Exception as error:
                    failed.append(error)
            writer = threading.Thread(target=write)
            writer.start()
            writing.wait()
            points.close()
            writer.join()
            assert not failed, failed
            assert not points.is_open
            np.testing.assert_array_equal(load_vtk(sys.argv[1]).points(), coordinates)
            try:
                gq.write_vtu_file(sys.argv[1] + ".again", piece)
            except ValueError as error:
                assert "closed DataArray 'points'" in str(error), error
            else:
                raise AssertionError("a piece with a closed array was written")
            print("ok")
            """), self.path("closed.vtu"))


class CheckThreads(unittest.TestCase):
    """set_threads: each scope hands back what it replaced, a thread's own
    default stays with it, and what ctypes would turn into another count is
    refused."""

    def tearDown(self):
        gq.set_threads(None)
        gq.set_threads(None, this_thread=True)

    def test_each_scope_hands_back_the_setting_it_replaced(self):
        self.assertIsNone(gq.set_threads(3))
        self.assertEqual(gq.set_threads(100), 3)
        self.assertIsNone(gq.set_threads(5, this_thread=True), "the process's setting leaked")
        self.assertEqual(gq.set_threads(0), 64, "more than 64 count as 64")
        self.assertEqual(gq.set_threads(None, this_thread=True), 5)
        self.assertIsNone(gq.set_threads(np.uint8(2)))
        self.assertEqual(gq.set_threads(None), 2)

    def test_a_threads_default_stays_with_it(self):
        import threading
        gq.set_threads(2, this_thread=True)
        seen = []
        other = threading.Thread(target=lambda: seen.append(gq.set_threads(7, this_thread=True)))
        other.start()
        other.join()
        self.assertEqual(seen, [None])
        self.assertEqual(gq.set_threads(None, this_thread=True), 2)

    def test_counts_that_are_no_count_are_refused(self):
        gq.set_threads(3)
        for value, error in ((-1, ValueError), (1.5, TypeError), ("2", TypeError),
                             (True, TypeError)):
            with self.subTest(value=value):
                with self.assertRaises(error) as caught:
                    gq.set_threads(value)
                self.assertIn("set_threads: threads must be", str(caught.exception))
        # Not wrapped to 0, which would clear the setting.
        gq.set_threads(2**32)
        self.assertEqual(gq.set_threads(None), 64)

    def test_one_thread_and_several_find_the_same_fault(self):
        points = np.arange(3 * 2**19, dtype=np.float64).reshape(-1, 3) % 97
        points[-2, 1] = np.nan
        for threads in (1, 4):
            with self.subTest(threads=threads):
                gq.set_threads(threads)
                problems = [p for p in gq.check(points, [[0, 1, 2, 3]], [10])
                            if p.severity == "error"]
                self.assertEqual([(p.array, p.index) for p in problems],
                                 [("points", 2**19 - 2)])


class Convenience(ReaderTestCase):

    def test_both_forms_of_cells_write_the_same_file(self):
        forms = {"table": CELLS, "array": np.array(CELLS, np.int32),
                 "connectivity and offsets": {"connectivity": np.array(CELLS).ravel(),
                                              "offsets": np.array([4, 8])},
                 "a tuple of two cells is a table": ((0, 1, 2, 3), (1, 2, 3, 4))}
        written = {}
        for form, cells in forms.items():
            path = self.path("form.vtu")
            gq.write_vtu(path, TETRA, cells, 10, appended=False)
            with open(path, "rb") as f:
                written[form] = f.read().replace(b"Int32", b"Int64")
        self.assertEqual(len(set(written.values())), 1, written.keys())
        result = load_vtk(path)
        np.testing.assert_array_equal(result.connectivity(), np.ravel(CELLS))
        np.testing.assert_array_equal(result.offsets(), [4, 8])
        np.testing.assert_array_equal(result.types(), [10, 10])

    def test_meshes_are_viewed_without_copies(self):
        # The library reads numpy's memory where it is: the views point into
        # the given arrays when they are contiguous, native and of a written
        # type, and into one converted copy otherwise.
        points, T = TETRA.copy(), np.linspace(0.0, 1.0, 5)
        connectivity, offsets = np.ravel(CELLS).astype(np.int32), np.array([4, 8])
        view = gq._mesh._view(points, {"connectivity": connectivity, "offsets": offsets}, 10,
                              point_data={"T": T, "strided": np.arange(10.0)[::2]})
        mesh = view.mesh
        self.assertEqual(mesh.points.data, points.ctypes.data)
        self.assertEqual(mesh.connectivity.data, connectivity.ctypes.data)
        self.assertEqual(mesh.offsets.data, offsets.ctypes.data)
        self.assertEqual(mesh.pointFields[0].values.data, T.ctypes.data)
        self.assertEqual((mesh.points.size, mesh.points.components, mesh.nrPoints, mesh.nrCells),
                         (15, 3, 5, 2))
        strided = mesh.pointFields[1].values
        copied = np.ctypeslib.as_array(ctypes.cast(strided.data, ctypes.POINTER(ctypes.c_double)),
                                       (strided.size,))
        np.testing.assert_array_equal(copied, np.arange(10.0)[::2])

    def test_point_and_cell_data_with_roles(self):
        T = np.linspace(300, 400, 5)
        U = np.arange(15.0).reshape(5, 3)
        for appended in (True, False):
            for order in gq.ByteOrder:
                with self.subTest(appended=appended, byte_order=order.name):
                    path = self.path("data.vtu")
                    gq.write_vtu(path, TETRA[:, :2], CELLS, [10, 12][:1] * 2,
                                 point_data={"T": (T, "scalars"), "U": (U, A.VECTORS),
                                             "plain": T.astype(np.float32)},
                                 cell_data={"id": (np.array([7, 8], np.int32), "Scalars")},
                                 appended=appended, byte_order=order)
                    result = load_vtk(path)
                    self.assertValues(result.points()[:, :2], TETRA[:, :2], appended)
                    np.testing.assert_array_equal(result.points()[:, 2], 0)
                    self.assertEqual([(n, c) for n, _, c in result.arrays("point")],
                                     [("T", 1), ("U", 3), ("plain", 1)])
                    self.assertValues(result.arrays("point")[1][1], U, appended)
                    self.assertEqual(result.active("point"), {"Scalars": "T", "Vectors": "U"})
                    self.assertEqual(result.active("cell"), {"Scalars": "id"})
                    np.testing.assert_array_equal(result.arrays("cell")[0][1], [7, 8])

    def test_input_that_readers_would_misread_is_refused(self):
        ok = np.arange(5.0)
        cases = {
            "ragged cells": dict(cells=[[0, 1, 2, 3], [1, 2, 3]]),
            "offsets past the end": dict(cells={"connectivity": np.arange(4),
                                                "offsets": np.array([4, 8])}),
            "falling offsets": dict(cells={"connectivity": np.arange(8),
                                           "offsets": np.array([8, 4])}),
            "cells dict with other keys": dict(cells={"connectivity": np.arange(4)}),
            "point index out of range": dict(cells=[[0, 1, 2, 5]]),
            "float connectivity": dict(cells={"connectivity": np.arange(4.0),
                                              "offsets": np.array([4])}),
            "types for other cells": dict(cell_types=[10, 10, 10]),
            "short point data": dict(point_data={"T": ok[:4]}),
            "unknown role": dict(point_data={"T": (ok, "colour")}),
            "empty name": dict(point_data={"": ok}),
            "name with &": dict(cell_data={"a&b": np.ones(2)}),
            "name with <": dict(point_data={"a<b": ok}),
            "both quotes": dict(point_data={"a'\"b": ok}),
            "not UTF-8": dict(point_data={b"\xff": ok}),
            "2-D points of 4": dict(points=np.zeros((5, 4))),
            "8 nodes typed tetra": dict(cells=[[0, 1, 2, 3, 4, 0, 1, 2]]),
            "cell type 99": dict(cell_types=99),
            "offsets as n + 1 starts": dict(cells={"connectivity": np.ravel(CELLS),
                                                   "offsets": np.array([0, 4, 8])}),
            "vectors of 1 component": dict(point_data={"U": (ok, "vectors")}),
        }
        for case, change in cases.items():
            with self.subTest(case):
                arguments = dict(points=TETRA, cells=CELLS, cell_types=10)
                arguments.update(change)
                with self.assertRaises((ValueError, TypeError)):
                    gq.write_vtu(self.path("bad.vtu"), **arguments)
                self.assertFalse(os.path.exists(self.path("bad.vtu")))
        # Readers take these, though not as meant: the check warns.
        for case, change, rule in [
                ("two scalars", dict(point_data={"T": (ok, "scalars"), "p": (ok, "scalars")}),
                 "several-arrays-in-role")]:
            with self.subTest(case):
                arguments = dict(points=TETRA, cells=CELLS, cell_types=10)
                arguments.update(change)
                self.assertEqual([(p.severity, p.rule) for p in gq.check(**arguments)],
                                 [("warning", rule)])
        gq.write_vtu(self.path("fine.vtu"), TETRA, CELLS, 10,
                     point_data={"a,b": ok, 'say "hi"': ok, "it's": ok, "température": ok})
        self.assertEqual([a[0] for a in load_vtk(self.path("fine.vtu")).arrays("point")],
                         ["a,b", 'say "hi"', "it's", "température"])

    @needs_series
    def test_time_series(self):
        os.mkdir(self.path("out"))
        pvd = self.path("out/flow.pvd")
        times = [0.0, 0.5, 1.25]
        with gq.TimeSeries(pvd, rewrite_interval=0) as series:
            for step, time in enumerate(times):
                for part in (0, 1):
                    path = series.write(time, TETRA + [2 * part, 0, 0], CELLS, 10,
                                        point_data={"T": (np.full(5, 10.0 * step + part),
                                                          "scalars")},
                                        part=part)
                    self.assertEqual(path, os.path.join(self.path("out"),
                                                        "flow-%04d-%d.vtu" % (step, part)))
                    # with no rewrite interval the collection is complete
                    # after every step
                    listed = ET.parse(pvd).getroot().findall("Collection/DataSet")
                    self.assertEqual(len(listed), 2 * step + part + 1)
            series.add(2.0, "extra.vtu", part=3)
        entries = [(float(d.get("timestep")), int(d.get("part")), d.get("file"))
                   for d in ET.parse(pvd).getroot().findall("Collection/DataSet")]
        self.assertEqual(entries, [(t, p, "flow-%04d-%d.vtu" % (s, p))
                                   for s, t in enumerate(times) for p in (0, 1)]
                         + [(2.0, 3, "extra.vtu")])
        self.assertEqual(series.entries, entries)
        for time, part, name in entries[:-1]:
            result = load_vtk(os.path.join(self.path("out"), name))
            step = times.index(time)
            np.testing.assert_array_equal(result.points(), TETRA + [2 * part, 0, 0])
            np.testing.assert_array_equal(result.arrays("point")[0][1], 10.0 * step + part)
            self.assertEqual(result.active("point"), {"Scalars": "T"})

    @needs_series
    def test_time_series_of_cells_said_unchanged_trusts_only_the_same_arrays(self):
        connectivity = np.array([0, 1, 2, 3, 1, 2, 3, 4], np.int64)
        cells = {"connectivity": connectivity, "offsets": np.array([4, 8], np.int64)}
        types = np.full(2, 10, np.uint8)
        with gq.TimeSeries(self.path("u.pvd"), cells_unchanged=True) as series:
            series.write(0.0, TETRA, cells, types)
            connectivity[7] = 9  # in place: the host's word is taken
            series.write(1.0, TETRA, cells, types)
            moved = dict(cells, connectivity=connectivity.copy())
            with self.assertRaises(gq.MeshError) as caught:
                series.write(2.0, TETRA, moved, types)
            self.assertIn("point id 9 is outside 0..4", str(caught.exception))
        # Without the word the same step is refused.
        with gq.TimeSeries(self.path("c.pvd")) as series:
            with self.assertRaises(gq.MeshError):
                series.write(0.0, TETRA, cells, types)

    @needs_series
    def test_time_series_replaces_a_repeated_step_and_refuses_a_colliding_time(self):
        pvd = self.path("s.pvd")
        series = gq.TimeSeries(pvd)
        series.write(1e5, TETRA, CELLS, 10, point_data={"T": np.zeros(5)})
        series.write(1e5, TETRA, CELLS, 10, point_data={"T": np.ones(5)})
        with self.assertRaises(gq.Error) as caught:
            series.write(1e5 + 0.001, TETRA, CELLS, 10)
        self.assertIn("100000", caught.exception.message)
        self.assertIsNone(series.write(2e5, TETRA, {"connectivity": np.zeros(0, np.int64),
                                                    "offsets": np.zeros(0, np.int64)}, 10))
        series.close()
        self.assertEqual(series.entries, [(1e5, 0, "s-0000-0.vtu")])
        listed = [(d.get("part"), d.get("file")) for d in ET.parse(pvd).iter("DataSet")]
        self.assertEqual(listed, [("0", "s-0000-0.vtu")])
        np.testing.assert_array_equal(
            load_vtk(self.path("s-0000-0.vtu")).arrays("point")[0][1], np.ones(5))
        self.assertEqual(sorted(os.listdir(self.dir)), ["s-0000-0.vtu", "s.pvd"])

    @needs_series
    def test_time_series_numbers_only_the_steps_it_wrote(self):
        series = gq.TimeSeries(self.path("n.pvd"))
        self.assertEqual(series.write(0.0, TETRA, CELLS, 10), self.path("n-0000-0.vtu"))
        with self.assertRaises(gq.MeshError):
            series.write(1.0, TETRA, CELLS, 99)
        self.assertEqual(series.write(2.0, TETRA, CELLS, 10), self.path("n-0001-0.vtu"))
        series.close()
        self.assertEqual([e[2] for e in series.entries], ["n-0000-0.vtu", "n-0001-0.vtu"])

    def test_write_pvd(self):
        path = self.path("list.pvd")
        gq.write_pvd(path, [(0.1, "a.vtu"), (0.2, 4, "b.vtu"), gq.PvdItem(-1.5, -2, "c.vtu")])
        with open(path, "rb") as f:
            data = f.read()
        self.assertIn(b'<DataSet timestep="0.100000" part="0" file="a.vtu"/>', data)
        self.assertIn(b'<DataSet timestep="0.200000" part="4" file="b.vtu"/>', data)
        self.assertIn(b'<DataSet timestep="-1.500000" part="-2" file="c.vtu"/>', data)
        with self.assertRaises(ValueError):
            gq.write_pvd(self.path("bad.pvd"), [(0.0, "a&b.vtu")])
        self.assertFalse(os.path.exists(self.path("bad.pvd")))

    @needs_series
    def test_write_pvd_takes_the_names_a_series_takes(self):
        # One rule of names: write_pvd refuses what gqhlSeriesAdd refuses.
        names = ["a.vtu", "a>b.vtu", "temp\u00e9rature.vtu", "a'b.vtu", "a&b.vtu", "a<b.vtu",
                 "a\tb.vtu", "a\nb.vtu", "a\rb.vtu", "a\x01b.vtu", "a'\"b.vtu",
                 b"a\xffb.vtu"]
        for name in names:
            with self.subTest(name=name):
                series = gq.TimeSeries(self.path("s.pvd"))
                try:
                    series.add(0.0, os.fsdecode(name) if isinstance(name, bytes) else name)
                    series_takes = True
                except (gq.Error, ValueError):
                    series_takes = False
                finally:
                    series.close()
                try:
                    gq.write_pvd(self.path("p.pvd"), [(0.0, name)])
                    pvd_takes = True
                except ValueError as error:
                    pvd_takes = False
                    self.assertIn("file name", str(error))
                self.assertEqual(pvd_takes, series_takes)
                self.assertEqual(pvd_takes, name in ("a.vtu", "a>b.vtu", "temp\u00e9rature.vtu",
                                                     "a'b.vtu"))

    def test_refusals_are_read_from_the_library(self):
        # The problem of a refusal comes with it, whatever its text.
        cells = [[0, 1, 2, 3]]
        with self.assertRaises(gq.MeshError) as caught:
            gq.write_vtu(self.path("bad.vtu"), TETRA[:4], cells, 10,
                         point_data={"a": (np.ones(4), "scalars"),
                                     "b": (np.ones(4), "scalars")})
        problem = caught.exception.problem
        self.assertEqual((problem.rule, problem.piece, problem.section, problem.refuses),
                         ("several-arrays-in-role", 0, "PointData", True))
        self.assertEqual(caught.exception.message, "gqhlWriteVtu: " + problem.description)
        # Points that six decimals write as zeros: refused as text, written raw.
        small = TETRA[:4] * 1e-7
        with self.assertRaises(gq.MeshError) as caught:
            gq.write_vtu(self.path("bad.vtu"), small, cells, 10, appended=False)
        self.assertEqual(caught.exception.problem.rule, "text-precision")
        self.assertIn("appended", caught.exception.message)
        found = gq.check(small, cells, 10, appended=False)
        self.assertEqual([(p.rule, p.severity, p.refuses) for p in found],
                         [("text-precision", "error", True)])
        gq.write_vtu(self.path("raw.vtu"), small, cells, 10)
        np.testing.assert_array_equal(load_vtk(self.path("raw.vtu")).points(), small)
        # Result values of the same size only warn, and are written.
        found = gq.check(TETRA[:4], cells, 10, point_data={"T": np.full(4, 1e-9)},
                         appended=False)
        self.assertEqual([(p.rule, p.severity, p.refuses) for p in found],
                         [("text-precision", "warning", False)])
        gq.write_vtu(self.path("text.vtu"), TETRA[:4], cells, 10,
                     point_data={"T": np.full(4, 1e-9)}, appended=False)
        # A refusal of a series step carries its problem too.
        series = gq.TimeSeries(self.path("s.pvd"))
        with self.assertRaises(gq.MeshError) as caught:
            series.write(0.0, TETRA[:4], cells, 12)
        self.assertEqual(caught.exception.problem.rule, "node-count")
        # ... read from the series, so that a step refused for another
        # reason (a repeat) is no MeshError.
        series.refuse_repeats()
        series.write(0.0, TETRA[:4], cells, 10)
        with self.assertRaises(gq.Error) as caught:
            series.write(0.0, TETRA[:4], cells, 10)
        self.assertNotIsInstance(caught.exception, gq.MeshError)
        self.assertIn("a repeat of time", caught.exception.message)
        series.close()

    def test_arguments_fail_with_the_faces_own_errors(self):
        cells = [[0, 1, 2, 3]]
        structured = np.zeros(4, dtype=[("x", "f8"), ("y", "f8"), ("z", "f8")])
        cases = {
            "a missing directory": (dict(path=self.path("missing/x.vtu")), OSError),
            "a table of cells of no points": (dict(cells=np.zeros((4, 0), np.int64)), ValueError),
            "point data as an array": (dict(point_data=np.zeros(4)), TypeError),
            "cell data as a list": (dict(cell_data=[np.zeros(1)]), TypeError),
            "complex points": (dict(points=TETRA[:4] + 1j), TypeError),
            "structured points": (dict(points=structured), TypeError),
            "complex point data": (dict(point_data={"T": np.ones(4) + 1j}), TypeError),
            "an unknown byte order": (dict(byte_order=7), ValueError),
            "a real number as the cell type": (dict(cell_types=10.5), TypeError),
            "2 types for 3 cells": (dict(cells=[[0, 1, 2], [0, 1, 3], [0, 2, 3]],
                                         cell_types=[5, 5]), gq.MeshError),
        }
        for case, (change, error) in cases.items():
            arguments = dict(path=self.path("x.vtu"), points=TETRA[:4], cells=cells,
                             cell_types=10)
            arguments.update(change)
            with self.subTest(case):
                with self.assertRaises(error) as caught:
                    gq.write_vtu(**arguments)
                self.assertFalse(os.path.exists(arguments["path"]))
                if error is OSError:
                    self.assertIsInstance(caught.exception, gq.Error)
                    self.assertNotIsInstance(caught.exception, gq.MeshError)
                if error is gq.MeshError:
                    # The face counts the cells by their offsets, as every face.
                    self.assertEqual((caught.exception.problem.rule,
                                      caught.exception.problem.array), ("value-count", "types"))


    def test_text_refuses_non_finite_values_naming_array_and_index(self):
        def with_value(shape, index, value, dtype=np.float64):
            values = np.ones(shape, dtype)
            values[index] = value
            return values
        # A nan or inf inside a text array VTK reads as written, but the
        # write refuses it all the same; -inf and a last value it misreads.
        read_as_written = "; readers read it as written"
        cases = {
            "NaN in point data": (dict(point_data={"T": with_value(5, 3, np.nan)}),
                                  'piece 0, PointData, array "T", index 3: text value nan'
                                  ' (1 value not finite)' + read_as_written),
            "-inf in a vector": (dict(point_data={"U": with_value((5, 3), (2, 1), -np.inf)}),
                                 'piece 0, PointData, array "U", index 7: text value -inf'
                                 ' (1 value not finite)' + TEXT_NOT_FINITE),
            "inf in float32 cell data": (
                dict(cell_data={"q": with_value(2, 1, np.inf, np.float32)}),
                'piece 0, CellData, array "q", index 1: text value inf (1 value not finite)'
                + TEXT_NOT_FINITE),
            "NaN in the points": (dict(points=with_value((5, 3), (4, 2), np.nan)),
                                  'piece 0, Points, array "points", index 4: coordinate nan'
                                  ' (1 value not finite); ParaView 5.11 then shows nothing or'
                                  ' wrong cells'),
        }
        cases = {case: (change, "gqhlWriteVtu: " + message)
                 for case, (change, message) in cases.items()}
        for case, (change, message) in cases.items():
            arguments = dict(points=TETRA, cells=CELLS, cell_types=10)
            arguments.update(change)
            with self.subTest(case):
                with self.assertRaises(gq.MeshError) as caught:
                    gq.write_vtu(self.path("bad.vtu"), appended=False, **arguments)
                self.assertEqual(caught.exception.message, message)
                self.assertEqual(caught.exception.rule, "not-finite")
                self.assertFalse(os.path.exists(self.path("bad.vtu")))
            if "points" in change:
                # Readers find no bounds for such points: refused raw too.
                with self.assertRaises(gq.MeshError):
                    gq.write_vtu(self.path("bad.vtu"), **arguments)
                continue
            with self.subTest(case, appended=True):
                # Raw arrays keep every bit, these values included.
                gq.write_vtu(self.path("raw.vtu"), **arguments)
                result = load_vtk(self.path("raw.vtu"))
                ((name, values),) = (change.get("point_data") or change.get("cell_data")
                                     or {"points": change["points"]}).items()
                got = {"points": result.points()}.get(name)
                if got is None:
                    got = dict((n, v) for n, v, _ in
                               result.arrays("cell" if "cell_data" in change else "point"))[name]
                self.assertValues(got, values, True, name)

    def test_errors_name_their_array(self):
        cases = [
            (lambda: gq.write_vtu(self.path("bad.vtu"), TETRA, CELLS, 10,
                                  point_data={"empty": np.zeros((5, 0))}),
             ValueError, "point data 'empty' has no values (shape (5, 0))"),
            (lambda: gq.write_vtu(self.path("bad.vtu"), TETRA, CELLS, 10,
                                  cell_data={"phase": np.array([1j, 2j])}),
             TypeError, "cell data 'phase' holds complex128 values"),
            (lambda: gq.write_vtu(self.path("bad.vtu"), TETRA, CELLS, 10,
                                  cell_data={"ragged": [[1.0], [1.0, 2.0]]}),
             ValueError, "cell data 'ragged' is not an array"),
            (lambda: gq.DataArray.text(np.array([1j]), "phase"), TypeError, "(array 'phase')"),
            (lambda: gq.DataArray.appended(np.zeros((3, 0)), "empty"), gq.Error,
             "createAppendedDataArray: Given data has zero size (array 'empty')"),
            (lambda: gq.DataArray.text([1.0], "T", components=2**31), OverflowError,
             "(array 'T')"),
        ]
        for call, error, message in cases:
            with self.subTest(message):
                with self.assertRaises(error) as caught:
                    call()
                self.assertIn(message, str(caught.exception))
        self.assertFalse(os.path.exists(self.path("bad.vtu")))

    def test_times_that_collapse_in_the_collection_warn(self):
        cases = {
            "1e5 and 1e5 + 0.001 are one float32": ([(1e5, "a.vtu"), (1e5 + 0.001, "b.vtu")],
                                                   "the 32-bit float 100000.0"),
            "one float32, part named": ([(0.1, 2, "a.vtu"), (0.1 + 1e-12, 2, "b.vtu")], "part=2"),
            # Six decimals would merge these; the file keeps them apart.
            "apart only below six decimals": ([(0.0, 2, "a.vtu"), (1e-7, 2, "b.vtu")], None),
            "different parts": ([(1e5, 0, "a.vtu"), (1e5 + 0.001, 1, "b.vtu")], None),
            "the same time twice": ([(0.5, 0, "a.vtu"), (0.5, 0, "b.vtu")], None),
            "distinct times": ([(1e5, "a.vtu"), (1e5 + 0.01, "b.vtu")], None),
        }
        for case, (entries, message) in cases.items():
            with self.subTest(case):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    gq.write_pvd(self.path("t.pvd"), entries)
                self.assertEqual(len(ET.parse(self.path("t.pvd")).findall(".//DataSet")), 2)
                if message is None:
                    self.assertEqual(caught, [])
                else:
                    (warning,) = caught
                    self.assertIs(warning.category, gq.TimeStepWarning)
                    self.assertIn(message, str(warning.message))
                    self.assertEqual(warning.filename, __file__)


if __name__ == "__main__":
    unittest.main()
