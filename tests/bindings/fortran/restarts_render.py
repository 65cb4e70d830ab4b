#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Prepares the table of restarts (tests/hl/restarts.json) for
f08_restarts.f90: each case's directory with its .pvd and old step files,
the expected collections, and a plain text of the rest that the Fortran
program reads with list-directed input:

    /usr/bin/python3 restarts_render.py RESTARTS_JSON OUTPUT_DIRECTORY

OUTPUT_DIRECTORY/<name>/ holds <stem>.pvd (unless the case has none) and
the files of the case, each holding "old"; <name>.before.pvd,
<name>.resumed.pvd and <name>.closed.pvd beside it hold the .pvd as
written, after the resume and after the close.

restarts.txt, one item per line:
    format of the step files (0 appended, 1 text); number of cases
    per case: name; stem; restart time; verdict (0 resumed, 1 refused)
      refused: number of texts, then each text the message holds
      resumed: 1 when a .pvd follows the resume, else 0; the entries; the
        number of steps, then each as "time, number of parts, parts";
        the step files written; the files left as they were; the entries
        after the close
    entries: their number, then each as "time part" and its file name
"""
import os
import re
import shutil
import struct

from render_support import table_and_directory, write_lines

BYTE_ORDER = os.environ.get("GRIDQUILL_TARGET_BYTE_ORDER", "LittleEndian")


def entries(listed):
    out = [str(len(listed))]
    for time, part, name in listed:
        out += [f"{time!r} {part}", name]
    return out


def keeps_an_entry(case):
    """Whether the restart keeps an entry of the old .pvd (times compared as
    the 32-bit floats the file holds)."""
    restart = struct.unpack("f", struct.pack("f", float(case["restartTime"])))[0]
    times = re.findall(r'timestep=["\']([^"\']*)["\']', case.get("pvd") or "")
    return any(float(t) < restart for t in times)


def render(case, directory):
    name, stem, expect = case["name"], case["stem"], case["expect"]
    here = os.path.join(directory, name)
    shutil.rmtree(here, ignore_errors=True)
    os.makedirs(here)
    for file in case["files"]:
        with open(os.path.join(here, file), "w", encoding="utf-8") as f:
            f.write("old")
    if case["pvd"] is not None:
        for path in (os.path.join(here, stem + ".pvd"),
                     os.path.join(directory, name + ".before.pvd")):
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(case["pvd"])
    lines = [name, stem, repr(float(case["restartTime"]))]
    if expect["verdict"] == "refused":
        return lines + ["1", str(len(expect["message"]))] + expect["message"]
    for key, suffix in (("pvdAfterResume", ".resumed.pvd"), ("pvdAfterClose", ".closed.pvd")):
        if expect[key] is not None:
            with open(os.path.join(directory, name + suffix), "w", encoding="utf-8",
                      newline="") as f:
                # The module writes its machine's byte order: the target's,
                # when cross compiling; a .pvd that a restart keeping no entry
                # leaves as it was keeps its own.
                text = expect[key]
                if key == "pvdAfterClose" or keeps_an_entry(case):
                    text = text.replace('byte_order="LittleEndian"', 'byte_order="%s"' % BYTE_ORDER)
                f.write(text)
    lines += ["0", "1" if expect["pvdAfterResume"] is not None else "0"]
    lines += entries(expect["entries"])
    lines += [str(len(expect["steps"]))]
    lines += [" ".join([repr(float(s["time"])), str(len(s["parts"]))] + [str(p) for p in s["parts"]])
              for s in expect["steps"]]
    untouched = [f for f in case["files"] if f not in expect["stepFiles"]]
    lines += [str(len(expect["stepFiles"]))] + expect["stepFiles"]
    lines += [str(len(untouched))] + untouched
    return lines + entries(expect["entriesAfterClose"])


def main():
    table, directory = table_and_directory(__doc__)
    lines = [f"{0 if table['stepMesh']['format'] == 'appended' else 1} {len(table['restarts'])}"]
    for case in table["restarts"]:
        lines += render(case, directory)
    write_lines(os.path.join(directory, "restarts.txt"), lines)


if __name__ == "__main__":
    main()
