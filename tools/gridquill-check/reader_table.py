# SPDX-License-Identifier: BSD-3-Clause
"""The reader truth table: each mutation case of the gridquill-check tests
(a file the library writes, then edits) read by VTK 9.1 and, where it can be
unpacked, ParaView 5.11, next to what gridquill-check says of it.
Collection (.pvd) cases ParaView reads with its PVDReader, step by step
through the animation scene's times; Debian's VTK 9.1 has no reader of
collections, and its verdict there is n/a.

    /usr/bin/python3 tools/gridquill-check/reader_table.py \\
        [--paraview DIR] [--unpack] [--json OUT] [--markdown OUT] \\
        [--expect TABLE] [--jobs N]

needs GRIDQUILL_CHECK (the program) and the library's Python binding on
PYTHONPATH, as the tests have them. --paraview DIR runs pvbatch from DIR,
a private unpack of Debian's paraview and python3-paraview (made there by
--unpack with apt-get download and dpkg -x; never installed, since
python3-paraview conflicts with python3-vtk9), under xvfb-run and through
gridquill-paraview (GRIDQUILL_PARAVIEW, or the one built beside the checker).

What a reader does with a case, worst first:
  crash    the process dies on a signal
  fails    the reader gives no grid, or the run ends in a Python error
  wrong    points, cells or an array's values differ from what was meant,
           or a filter's bounds are not finite (nothing is drawn)
  partial  everything read is right, but an array or an active role is lost
  warns    read as meant, with a warning or error message from the reader
  ok       read as meant, silently
  n/a      the reader reads no such file (VTK 9.1 and a .pvd)
crash, fails and wrong make a case an error; partial and warns a warning.
For a collection, wrong is also a time list other than meant (a step lost,
another time), and fails a step that reads as no grid.

The cases are read N at a time (--jobs, default: the processors), each
pvbatch under its own X server. A pvbatch that aborts because it cannot
make its render window (which happens when many start at once, and says
nothing of the file) is run again, up to five times in all. With --expect
TABLE (the committed reader_table.json), a case whose severity differs from
the table's is read twice more: a reader that does not repeat what it did
keeps the table's severity, and the case is listed as unsteady with all it
did.
"""
import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import queue

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tests", "tools", "gridquill-check")
DUMP = os.path.join(HERE, "reader_dump.py")
TABLE = os.path.join(HERE, "reader_table.json")
RANK = ["ok", "warns", "partial", "wrong", "fails", "crash"]

# Where the harm lies beyond what a reader's data shows, the severity
# that is known otherwise, and how.
OVERRIDES = {
    "a nan coordinate, appended":
        ("error", "the data read is as written, but ParaView 5.11's render view of it is blank "
                  "or shows wrong cells: seen in its GUI, not measured here"),
}


def severity_of(verdicts):
    """The severity the readers' verdicts call for."""
    worst = max((RANK.index(v) for v in verdicts if v in RANK), default=0)
    return "error" if worst >= RANK.index("wrong") else "warning" if worst > 0 else "none"


def slug(what):
    return re.sub(r"[^a-z0-9]+", "-", what.lower()).strip("-")


def cases():
    """(name, base, mutate, meant) for each case; `meant` changes the good
    file's reading into what the edited file means, where that differs."""
    sys.path.insert(0, TESTS)
    import test_mutations as tm

    def rename(old, new):
        def change(d):
            for entry in d["point"]["arrays"]:
                if entry[0] == old:
                    entry[0] = new
            if d["point"]["active"]["Scalars"] == old:
                d["point"]["active"]["Scalars"] = new
        return change

    def set_value(where, index, value):
        def change(d):
            if where == "points":
                d["points"][index] = value
            else:
                d["point"]["arrays"][0][1][index] = value
        return change

    def no_cells(d):
        d["cells"] = []
        d["cell"]["arrays"] = [["id", []]]

    def twice(section):
        def change(d):
            d[section]["arrays"].append(list(d[section]["arrays"][-1]))
        return change

    def nothing(d):
        d["points"] = []
        d["cells"] = []
        for section in ("point", "cell"):
            d[section] = {"arrays": [], "active": {"Scalars": None, "Vectors": None}}

    meant = {
        "a bare empty piece alone": nothing,
        "a > in a text array's name": rename("T", "a>b"),
        "a > in a text array's name, escaped": rename("T", "a>b"),
        "a text nan inside an array": set_value("T", 1, "nan"),
        "a nan coordinate, appended": set_value("points", 4, "nan"),
        "an inf coordinate, text": set_value("points", 35, "inf"),
        "a piece of no cells with stand-in values": no_cells,
        "two cell arrays of one name": twice("cell"),
    }
    def drop_t_from_piece_1(data):
        second = data.index(b"<Piece", data.index(b"<Piece") + 1)
        t = data.index(b'<DataArray Name="T"', second)
        return data[:t] + data[data.index(b"</DataArray>", t) + len(b"</DataArray>"):]

    out = [("an array missing from a piece", "pieces", drop_t_from_piece_1, None)]
    for what, base, mutate, *_ in tm.CASES + tm.TRUTH_CASES:
        out.append((what, base, mutate, meant.get(what)))
    for what, mutate, _ in tm.DIAGNOSED:
        out.append((what, "appended", mutate, None))
    for what, base, mutate, *_ in tm.CELL_COMPONENTS:
        out.append((what, base, mutate, None))

    def times(*values):
        def change(d):
            d["times"] = list(values)
        return change

    def one_step(d):
        # Both files at 0.5: one time, the data of a.vtu and b.vtu alike.
        d["times"], d["steps"] = d["times"][:1], d["steps"][:1]

    meant_times = {
        "a time that is no number": times(0.5, 1.5),
        "a time that is nan": times(0.5, "nan"),
        "an infinite time": times(0.5, "inf"),
        "two times that are nan": times("nan", "nan"),
        "two entries of one time and part": one_step,
    }
    for what, mutate, *_ in tm.COLLECTION_CASES:
        out.append((what, "collection", mutate, meant_times.get(what)))
    return tm, out


def write_bases(tm, work):
    """The good files the cases edit, in `work`: {base: bytes}. A case of
    base "collection" is a .pvd beside the files the good one lists."""
    good = {}
    for base in ("text", "appended", "pieces"):
        path = os.path.join(work, base + ".vtu")
        tm.write_good(path, base == "appended", pieces=2 if base == "pieces" else 1)
        with open(path, "rb") as f:
            good[base] = f.read()
    good.update(tm.derived_bases(good))
    for base in ("polyhedron", "compressed"):
        with open(os.path.join(work, base + ".vtu"), "wb") as f:
            f.write(good[base])
    good["collection"] = tm.write_collection(work)
    return good


def case_path(work, what, base):
    return os.path.join(work, slug(what) + (".pvd" if base == "collection" else ".vtu"))


def base_path(work, base):
    return os.path.join(work, "good.pvd" if base == "collection" else base + ".vtu")


# pvbatch aborts where its render window cannot be made on the X server
# (seen when many start at once, and while other programs start X servers
# of their own: "bad X server connection"): that says nothing of the file.
NO_WINDOW = "vtkXOpenGLRenderWindow::CreateAWindow"


def run_reader(command, path, timeout, tries=5):
    for attempt in range(tries):
        if attempt:
            time.sleep(attempt)
        try:
            child = subprocess.run(command + [path], capture_output=True, text=True,
                                   errors="replace", timeout=timeout)
        except subprocess.TimeoutExpired:
            return "fails", None, "timed out"
        if NO_WINDOW not in child.stderr:
            break
    code = child.returncode
    # A signal: negative in Python, 128 + n through a shell or xvfb-run.
    if code < 0 or code > 128:
        return "crash", None, child.stderr[-300:]
    lines = [l for l in child.stdout.splitlines() if l.startswith("{")]
    if code != 0 or not lines:
        return "fails", None, child.stderr[-300:]
    return None, json.loads(lines[-1]), child.stderr


def same(a, b):
    if isinstance(a, str) or isinstance(b, str):
        return str(a) == str(b)
    return a == b or (math.isnan(a) and math.isnan(b))


def same_list(a, b):
    return a is not None and b is not None and len(a) == len(b) and all(
        same(x, y) for x, y in zip(a, b))


def noisy(messages):
    return re.search(r"\b(ERR|WARN|Warning|Error)\b", messages or "") is not None


def collection_verdict(got, meant, messages):
    """A collection read step by step: its times, then each step's grid."""
    if "no_reader" in got:
        return "n/a"
    if not got["times"]:
        return "fails"
    if not same_list(got["times"], meant["times"]) or len(got["steps"]) != len(meant["steps"]):
        return "wrong"
    worst = "ok"
    for step, meant_step in zip(got["steps"], meant["steps"]):
        found = "fails" if step is None else verdict(step, meant_step, "")
        worst = max(worst, found, key=RANK.index)
    return "warns" if worst == "ok" and noisy(messages) else worst


def verdict(got, meant, messages):
    if "times" in meant or "no_reader" in meant:
        return collection_verdict(got, meant, messages)
    if not got["points"] and meant["points"]:
        return "fails"
    if not same_list(got["points"], meant["points"]) or got["cells"] != meant["cells"] \
            or not got["bounds"]:
        return "wrong"
    lost = False
    for section in ("point", "cell"):
        read = got[section]["arrays"]
        for name, values in meant[section]["arrays"]:
            found = [v for n, v in read if n == name]
            if not found:
                lost = True
            elif not any(same_list(v, values) for v in found):
                return "wrong"
        missing = sum(1 for n, _ in meant[section]["arrays"]) - sum(
            1 for n, _ in read if any(n == m for m, _ in meant[section]["arrays"]))
        lost |= missing > 0 or got[section]["active"] != meant[section]["active"]
    if lost:
        return "partial"
    return "warns" if noisy(messages) else "ok"


def checker_severity(check, path):
    child = subprocess.run([check, path], capture_output=True, text=True)
    text = child.stdout
    if child.returncode == 2:
        return "unreadable"
    if ": error: " in text:
        return "error"
    return "warning" if ": warning: " in text else "none"


def wrapper():
    """gridquill-paraview, through which pvbatch runs: with an expat that
    defers reparsing (Debian 12's libexpat1 2.5.0-1+deb12u6), pvbatch reads
    no appended file over 4 KB without it. GRIDQUILL_PARAVIEW, or the one
    built beside GRIDQUILL_CHECK."""
    path = os.environ.get("GRIDQUILL_PARAVIEW") or os.path.join(
        os.path.dirname(os.path.abspath(os.environ["GRIDQUILL_CHECK"])), "..", "gridquill-paraview",
        "gridquill-paraview")
    if not os.access(path, os.X_OK):
        sys.exit("gridquill-paraview is not at %s: set GRIDQUILL_PARAVIEW" % path)
    return os.path.abspath(path)


def paraview_command(root):
    lib = os.path.join(root, "usr", "lib")
    arch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                          text=True).stdout.strip() or "x86_64-linux-gnu"
    paths = [os.path.join(lib, arch), os.path.join(lib, arch, "paraview-5.11"), lib]
    env = ["env", "LD_LIBRARY_PATH=" + ":".join(paths),
           "PYTHONPATH=" + os.path.join(lib, "python3", "dist-packages")]
    return env + ["xvfb-run", "-a", wrapper(), "--program",
                  os.path.join(root, "usr", "bin", "pvbatch"), DUMP, "--paraview"]


def on_display(command, display):
    """xvfb-run -a looks for a free display from the same number in every
    process, and two that start at once may pick the same one: each worker
    starts its search at a number of its own."""
    if "xvfb-run" not in command:
        return command
    at = command.index("xvfb-run") + 1
    return command[:at] + ["-n", str(display)] + command[at:]


def unpack_paraview(root):
    """apt-get download + dpkg -x of paraview, python3-paraview and the
    libraries they need that this machine lacks; nothing is installed."""
    debs = os.path.join(root, "debs")
    os.makedirs(debs, exist_ok=True)

    def installed(package):
        r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                           text=True)
        return "install ok installed" in r.stdout

    def depends(package):
        out = subprocess.run(["apt-cache", "depends", "--no-recommends", "--no-suggests",
                              "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances",
                              package], capture_output=True, text=True).stdout
        groups, group = [], []
        for line in out.splitlines()[1:]:
            s = line.strip()
            if not re.match(r"\|?(Pre)?Depends:", s):
                continue
            group.append(s.split(":", 1)[1].strip().strip("<>"))
            if not s.startswith("|"):
                groups.append(group)
                group = []
        return groups

    wanted = ["paraview", "python3-paraview"]
    todo, seen = list(wanted), set(wanted)
    while todo:
        for group in depends(todo.pop()):
            if any(installed(g) for g in group) or group[0] in seen:
                continue
            seen.add(group[0])
            # Libraries only: the programs and data of other packages are
            # not needed to read files.
            if group[0].startswith("lib"):
                wanted.append(group[0])
                todo.append(group[0])
    subprocess.run(["apt-get", "download"] + wanted, cwd=debs, check=True,
                   stdout=subprocess.DEVNULL)
    for deb in sorted(os.listdir(debs)):
        subprocess.run(["dpkg", "-x", os.path.join(debs, deb), root], check=True)


def read_case(readers, path, meant, displays):
    """Each reader's verdict of one case file; `meant` per reader."""
    display = displays.get()
    try:
        row = {}
        for name, command in readers.items():
            problem, got, messages = run_reader(on_display(command, display), path, 120)
            row[name] = problem or verdict(got, meant[name], messages)
        return row
    finally:
        displays.put(display)


def settle(row, names, expected, read_again, tries=2):
    """A row whose readers call for other than `expected` is read again, up
    to `tries` times (read_again() gives each reader's verdict): the first
    reading that calls for `expected` is taken, and the row is marked
    unsteady with every reading; a change that repeats is kept."""
    seen = [{n: row[n] for n in names}]
    for _ in range(tries):
        again = read_again()
        seen.append(again)
        if severity_of(again[n] for n in names) == expected:
            row.update(again)
            row["readers"] = expected
            row["unsteady"] = seen
            break
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--paraview", metavar="DIR")
    parser.add_argument("--unpack", action="store_true")
    parser.add_argument("--json", metavar="OUT")
    parser.add_argument("--markdown", metavar="OUT")
    parser.add_argument("--expect", metavar="TABLE")
    # The processors this process may run on, as nproc counts them.
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    parser.add_argument("--jobs", type=int, default=usable or 1)
    args = parser.parse_args()
    check = os.environ["GRIDQUILL_CHECK"]
    if args.paraview and args.unpack and not os.path.exists(
            os.path.join(args.paraview, "usr", "bin", "pvbatch")):
        unpack_paraview(args.paraview)
    tm, table_cases = cases()
    expected = {}
    if args.expect:
        with open(args.expect) as f:
            expected = {row["case"]: row["readers"] for row in json.load(f)["cases"]}
    work = tempfile.mkdtemp(prefix="gridquill-reader-table-")
    readers = {"VTK 9.1": ["/usr/bin/python3", DUMP]}
    if args.paraview:
        readers["ParaView 5.11"] = paraview_command(os.path.abspath(args.paraview))
    jobs = max(1, args.jobs)
    displays = queue.Queue()
    for worker in range(jobs):
        displays.put(100 + 10 * worker)
    try:
        good = write_bases(tm, work)
        meant_of = {}
        for name, command in readers.items():
            for base in good:
                problem, got, _ = run_reader(on_display(command, 100), base_path(work, base), 120)
                if problem:
                    sys.exit("%s cannot read the good %s file: %s" % (name, base, problem))
                meant_of[(name, base)] = got
        work_items = []
        for what, base, mutate, change in table_cases:
            path = case_path(work, what, base)
            with open(path, "wb") as f:
                f.write(mutate(good[base]))
            meant = {}
            for name in readers:
                meant[name] = json.loads(json.dumps(meant_of[(name, base)]))
                if change and "no_reader" not in meant[name]:
                    change(meant[name])
            work_items.append((what, path, meant))
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            read = list(pool.map(lambda item: read_case(readers, item[1], item[2], displays),
                                 work_items))
        rows = []
        for (what, path, meant), verdicts in zip(work_items, read):
            row = {"case": what}
            row.update(verdicts)
            row["readers"] = severity_of(row[n] for n in readers)
            if what in OVERRIDES:
                row["readers"], row["why"] = OVERRIDES[what]
            if what in expected and row["readers"] != expected[what]:
                settle(row, list(readers), expected[what],
                       lambda: read_case(readers, path, meant, displays))
            row["checker"] = checker_severity(check, path)
            rows.append(row)
            print("%-45s %s" % (what, " ".join("%-8s" % row[n] for n in readers) +
                                " -> %-8s checker %s" % (row["readers"], row["checker"])),
                  flush=True)
            if "unsteady" in row:
                print("  unsteady: read as %s" % "; then ".join(
                    ", ".join("%s %s" % (n, v[n]) for n in readers) for v in row["unsteady"]),
                      flush=True)
    finally:
        shutil.rmtree(work, True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"readers": list(readers), "cases": rows}, f, indent=1)
            f.write("\n")
    if args.markdown:
        with open(args.markdown, "w") as f:
            names = list(readers)
            f.write("| case | " + " | ".join(names) + " | readers call for | checker |\n")
            f.write("|---" * (len(names) + 3) + "|\n")
            for row in rows:
                called = row["readers"] + (" (*)" if "why" in row else "")
                f.write("| %s | %s | %s | %s |\n" % (row["case"], " | ".join(row[n] for n in names),
                                                     called, row["checker"]))
            for row in rows:
                if "why" in row:
                    f.write("\n(*) %s: %s\n" % (row["case"], row["why"]))
            if any(row[n] == "n/a" for row in rows for n in names):
                f.write("\nn/a: the reader reads no such file; Debian's VTK 9.1 has no reader of "
                        "collections (.pvd), which ParaView reads with its PVDReader\n")


if __name__ == "__main__":
    main()
