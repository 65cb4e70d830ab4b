#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Runs a CMake, shell or make block of the documentation as a user pastes
it, against an installed gridquill (or, for add_subdirectory and
FetchContent, the source tree):

    install_blocks.py CASE PREFIX WORK SOURCE CMAKE CC CXX CFLAGS CXXFLAGS [FC FFLAGS]

Every block whose marker names this script, in any page (docs/install.md,
docs/c.md and docs/cxx.md have them), is one of the cases below, found by what it holds and named <page>-<kind> (install-cmake-c
is docs/install.md's CMake block of a C program); a marked block that is
none of them fails every case, so that a block cannot be marked and left
unrun. The program each block builds is one of the install tests'
consumers (tests/install/consumer) or the page's example, under the name
the block gives it; it runs and must write a VTK file. What the page leaves
to the reader is filled in: <prefix>, the compilers, and the source tree
for FetchContent's URL and add_subdirectory's copy. Exits 77 (skipped)
when a case's tool is missing.
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_docs  # noqa: E402

ME = "tests/docs/install_blocks.py"


def page_blocks(source):
    """(page, language, body) of each block whose marker names this script."""
    found = []
    for page in check_docs.documents(source):
        lines = check_docs.read(os.path.join(source, page)).split("\n")
        found += [(page, language, body) for _, language, body, _, _, marker in
                  check_docs.marked_blocks(lines) if marker and ME in marker]
    return found


def kind_of(language, body):
    """The cases a block makes: a list of (kind, text)."""
    if language == "cmake":
        if "FetchContent" in body:
            return [("fetchcontent", body)]
        if "add_subdirectory(third_party/gridquill)" in body:
            return [("subdirectory", body)]
        if "gridquill_add_fortran_modules" in body:
            return [("cmake-fortran-kinds", body)]
        if "COMPONENTS fortran" in body:
            return [("cmake-fortran", body)]
        if "solver.cpp" in body:
            return [("cmake-cxx", body)]
        if "solver.c" in body:
            return [("cmake-c", body)]
    elif language == "sh" and "pkg-config" in body:
        if re.search(r"^\./", body, re.M):
            return [("pkg-config-program", body)]     # built and run as shown
        cases = []
        for line in body.splitlines():
            comment = re.search(r"#\s*(\S+)\s*$", line)
            if line.startswith("export "):
                continue
            if "--static" in line:
                cases.append(("pkg-config-static", line))
            elif comment:
                cases.append(("pkg-config-" + comment.group(1), line))
            else:
                return []
        return cases
    elif language == "make":
        if "gridquill-fortran.mk" in body:
            return [("make-fortran-kinds", body)]
        return [("make-fortran", body)]
    return []


# Which consumer each kind builds and how it is called: (source, arguments);
# a program of the page's own is taken from examples/ by its name.
PROGRAMS = {
    "cmake-c": ("consumer.c", ["out.vtu"]),
    "cmake-cxx": ("consumer_hpp.cpp", ["out.vtu"]),
    "fetchcontent": ("consumer_hpp.cpp", ["out.vtu"]),
    "subdirectory": ("consumer.c", ["out.vtu"]),
    "cmake-fortran": ("consumer.f90", ["out.vtu"]),
    "cmake-fortran-kinds": ("consumer_kinds.f90", ["out"]),
    "make-fortran": ("consumer.f90", ["out.vtu"]),
    "make-fortran-kinds": ("consumer_kinds.f90", ["out"]),
    "pkg-config-gridquill.h": ("consumer.c", ["out.vtu"]),
    "pkg-config-gridquill.hpp": ("consumer_hpp.cpp", ["out.vtu"]),
    "pkg-config-gridquill_hl.h": ("consumer_hl.c", ["out.vtu"]),
    "pkg-config-static": ("consumer.c", ["out.vtu"]),
    "pkg-config-program": (None, None),
}
GUESTS = ("fetchcontent", "subdirectory")


def fail(message):
    sys.exit("install block (%s): %s" % (CASE, message))


def run(command, log, **kwargs):
    with open(log, "w") as out:
        done = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, **kwargs)
    if done.returncode != 0:
        sys.stdout.write(open(log).read())
        fail("%s failed" % " ".join(command if isinstance(command, list) else [command]))


def libdir_of(prefix):
    for root, _, files in os.walk(prefix):
        if "gridquill.pc" in files:
            return os.path.dirname(root)
    fail("no gridquill.pc under %s" % prefix)


def solver_name(text):
    named = re.search(r"\b(solver|readme_example)\.(c|cpp|f90)\b", text)
    if not named:
        fail("the block names no solver.c, solver.cpp or solver.f90")
    return named.group(0)


def main():
    global CASE
    if len(sys.argv) not in (10, 12):
        sys.exit(__doc__)
    CASE, prefix, work, source, cmake, cc, cxx, cflags, cxxflags = sys.argv[1:10]
    fc, fflags = (sys.argv[10:12] + ["", ""])[:2]
    cases = {}
    for page, language, body in page_blocks(source):
        made = kind_of(language, body)
        if not made:
            fail("a block of %s that this script does not know how to run:\n%s" % (page, body))
        stem = os.path.splitext(os.path.basename(page))[0].lower()
        for kind, text in made:
            if kind not in PROGRAMS:
                fail("a line of %s that this script does not know: %s" % (page, text))
            cases["%s-%s" % (stem, kind)] = (kind, text)
    if CASE not in cases:
        fail("no page has such a block (there are %s)" % ", ".join(sorted(cases)))
    kind, text = cases[CASE]
    if "fortran" in kind and not fc:
        print("skipped: no Fortran compiler")
        sys.exit(77)

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    consumer, arguments = PROGRAMS[kind]
    program_source = solver_name(text)
    if consumer is None:
        consumer = os.path.join(source, "examples", program_source)
    else:
        consumer = os.path.join(source, "tests", "install", "consumer", consumer)
    shutil.copy(consumer, program_source)
    libdir = libdir_of(prefix) if kind not in GUESTS else ""
    env = dict(os.environ)
    env.pop("CMAKE_PREFIX_PATH", None)
    env["PKG_CONFIG_PATH"] = os.path.join(libdir, "pkgconfig")
    env["LD_LIBRARY_PATH"] = libdir

    if kind.startswith("cmake") or kind in GUESTS:
        languages = {"c": "C", "cpp": "CXX", "f90": "Fortran"}[program_source.split(".")[1]]
        if kind == "subdirectory":
            os.makedirs("third_party")
            os.symlink(source, os.path.join("third_party", "gridquill"))
        if kind == "fetchcontent":
            declared = "FetchContent_Declare(gridquill GIT_REPOSITORY <url of gridquill> GIT_TAG main)"
            if declared not in text:
                fail("the block no longer declares %s" % declared)
            # A guest enables no language of its own: C++ for the library.
            text = text.replace(declared, "FetchContent_Declare(gridquill SOURCE_DIR %s)" % source)
        with open("CMakeLists.txt", "w") as f:
            f.write("cmake_minimum_required(VERSION 3.21)\nproject(solver LANGUAGES %s)\n%s"
                    % (languages + (" CXX" if kind in GUESTS and languages != "CXX"
                                    else ""), text))
        configure = [cmake, "-S", ".", "-B", "build", "-DCMAKE_PREFIX_PATH=" + prefix,
                     "-DCMAKE_C_COMPILER=" + cc, "-DCMAKE_CXX_COMPILER=" + cxx,
                     "-DCMAKE_C_FLAGS=" + cflags, "-DCMAKE_CXX_FLAGS=" + cxxflags]
        if fc:
            configure += ["-DCMAKE_Fortran_COMPILER=" + fc, "-DCMAKE_Fortran_FLAGS=" + fflags]
        run(configure, "configure.log", env=env)
        run([cmake, "--build", "build"], "build.log", env=env)
        program = os.path.join("build", "solver")
    elif kind == "pkg-config-program":
        expected = ""
        for line in text.splitlines():
            command, _, comment = line.partition("#")
            command = command.strip()
            if command.startswith("./"):
                done = subprocess.run(["bash", "-c", command], env=env, capture_output=True,
                                      text=True)
                if done.returncode != 0 or done.stdout.strip() != comment.strip():
                    fail("%s printed %r, not %r as the page says:\n%s"
                         % (command, done.stdout, comment.strip(), done.stderr))
                expected = comment.split()[-1]
            elif command:
                run(["bash", "-c", compiled_as_given(command, cc, cflags, cxx, cxxflags)],
                    "build.log", env=env)
        check_written(expected)
        print("install block (%s): built and ran as the page shows it" % CASE)
        return
    elif kind.startswith("pkg-config"):
        run(["bash", "-c", compiled_as_given(re.sub(r"\s#.*$", "", text), cc, cflags, cxx,
                                             cxxflags)], "build.log", env=env)
        program = "./solver"
    else:
        with open("Makefile", "w") as f:
            f.write(text.replace("<prefix>", prefix))
        make = shutil.which("make")
        if not make:
            print("skipped: no make")
            sys.exit(77)
        run([make, "FC=" + fc], "build.log", env=env)
        program = "./solver"

    run([program] + arguments, "run.log", env=env)
    check_written(arguments[0] if arguments[0].endswith(".vtu") else arguments[0] + ".vtu")
    print("install block (%s): built and ran as the page shows it" % CASE)


def compiled_as_given(line, cc, cflags, cxx, cxxflags):
    """A cc or c++ line of a page with this tree's compiler and flags."""
    compiler = re.match(r"^(cc|c\+\+)\s", line)
    if not compiler:
        fail("the line starts with no cc or c++: %s" % line)
    given = cc + " " + cflags if compiler.group(1) == "cc" else cxx + " " + cxxflags
    return given + line[len(compiler.group(1)):]


def check_written(written):
    if not os.path.isfile(written):
        fail("the program wrote no %s" % written)
    with open(written, "rb") as f:
        if not f.read(40).startswith(b'<VTKFile type="UnstructuredGrid"'):
            fail("%s is no VTK unstructured grid" % written)

if __name__ == "__main__":
    main()
