#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Prints the command lines of the shell blocks of a page whose marker names
a CI step, so that the step runs what the page shows rather than a copy:

    page_lines.py PAGE STEP

One command a line: `\\` continuations joined, comments dropped, quoting
kept as the page has it. Exits 1 when no block of the page names STEP."""
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402


def lines(body):
    result, pending = [], ""
    for line in body.split("\n"):
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        words = shlex.split(pending + line, comments=True, posix=False)
        pending = ""
        if words:
            result.append(" ".join(words))
    return result


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    page, step = sys.argv[1:]
    found = check_docs.blocks_for(check_docs.read(page), "sh", step)
    if not found:
        sys.exit("%s: no shell block whose marker names %s" % (page, step))
    for body in found:
        for line in lines(body):
            print(line)


if __name__ == "__main__":
    main()
