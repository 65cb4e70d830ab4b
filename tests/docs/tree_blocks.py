#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Runs the shell blocks of the documentation that build the source tree
and then a program against the build, as a user pastes them at the top of
the tree (docs/fortran.md, docs/csharp.md and docs/python.md have them):

    tree_blocks.py --list SOURCE
    tree_blocks.py CASE SOURCE BUILD WORK

A block whose marker names this script is a case named <page>-<n>, the n-th
such block of the page. It runs in a copy of the tree made of links, whose
build/ is BUILD, this tree's own build, with a home of its own; a first
line that is the tree's plain build is left out, BUILD standing for it. A file the block says goes somewhere ("# NAME goes
here") is the page's program block that holds `program NAME` (Fortran), put
there first; each file a line says it writes ("# writes a.vtu, b-*.pvd")
must be there after it. A Python line with `export ...` is followed by an
import of the package with those variables. Exits 77 (skipped) when a tool
of the block is missing.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_docs  # noqa: E402

ME = "tests/docs/tree_blocks.py"
BUILD_LINE = re.compile(
    r"^(scripts/test\.sh\s+# or: )?cmake -S \. -B build && cmake --build build( -j \"\$\(nproc\)\")?"
    r"(\s+#.*)?$")
TOOLS = ("gfortran", "mcs", "mono", "nuget", "unzip")


def cases(source):
    """{case: (page, body)} of the blocks marked for this script."""
    found = {}
    for page in check_docs.documents(source):
        text = check_docs.read(os.path.join(source, page))
        stem = os.path.splitext(os.path.basename(page))[0].lower()
        for n, body in enumerate(check_docs.blocks_for(text, "sh", ME), 1):
            found["%s-%d" % (stem, n)] = (page, body)
    return found


def fail(case, message):
    sys.exit("tree block (%s): %s" % (case, message))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--list":
        print(";".join(sorted(cases(sys.argv[2]))))
        return
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    case, source, build, work = sys.argv[1:]
    known = cases(source)
    if case not in known:
        fail(case, "no such block (there are %s)" % ", ".join(sorted(known)))
    page, body = known[case]
    lines = body.rstrip("\n").split("\n")
    if BUILD_LINE.match(lines[0]):
        lines = lines[1:]
    elif "cmake --build" in lines[0] or "scripts/test.sh" in lines[0]:
        fail(case, "the block of %s builds the tree otherwise: %s" % (page, lines[0]))
    for tool in TOOLS:
        if re.search(r"(^|[\s;&|])%s\s" % tool, body) and not shutil.which(tool):
            print("skipped: no %s" % tool)
            sys.exit(77)

    # The tree as a user has it, built: links to the sources, build/ this
    # tree's build.
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "gridquill")
    os.makedirs(root)
    for entry in os.listdir(source):
        if entry != ".git" and not entry.startswith("build"):
            os.symlink(os.path.join(source, entry), os.path.join(root, entry))
    os.symlink(build, os.path.join(root, "build"))

    page_text = check_docs.read(os.path.join(source, page))
    script = ["set -euo pipefail"]
    for line in lines:
        here = re.search(r"#\s*(\S+)\s+goes here", line)
        if here:
            name = here.group(1)
            program = [b for _, language, b, _ in check_docs.blocks(page_text.split("\n"))
                       if language == "fortran" and re.search(r"^program %s$" % re.escape(os.path.splitext(name)[0]), b,
                                    re.M)]
            if len(program) != 1:
                fail(case, "%s: %d Fortran blocks of program %s, not one" % (page, len(program),
                                                                              name))
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(program[0])
            script.append(line)
            script.append("cp %s ." % os.path.join(work, name))
            continue
        script.append(line)
        written = re.search(r"#\s*writes\s+(.*)$", line)
        if written:
            for name in re.findall(r"[\w*.-]+\.(?:vtu|pvd)", written.group(1)):
                script.append("compgen -G '%s' >/dev/null || { echo 'no %s written' >&2; exit 1; }"
                              % (name, name))
        if line.startswith("export ") and "PYTHONPATH" in line:
            script.append("/usr/bin/python3 -c 'import gridquill, sys; "
                          "sys.exit(gridquill.__version__ == \"\" )'")
    with open(os.path.join(work, "block.sh"), "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")
    env = {k: v for k, v in os.environ.items()
           if k not in ("GRIDQUILL_LIBRARY", "GRIDQUILL_HL_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    env["HOME"] = os.path.join(work, "home")
    os.makedirs(env["HOME"])
    done = subprocess.run(["bash", os.path.join(work, "block.sh")], cwd=root, env=env,
                          capture_output=True, text=True, timeout=240)
    if done.returncode != 0:
        fail(case, "the block of %s failed:\n%s\n%s%s" % (page, "\n".join(script), done.stdout,
                                                          done.stderr))
    print("tree block (%s): %s's block ran as shown" % (case, page))


if __name__ == "__main__":
    main()
