# SPDX-License-Identifier: BSD-3-Clause
"""What the renderers of the Fortran tests' tables share: the command line
TABLE_JSON OUTPUT_DIRECTORY, and the plain text that the Fortran programs
read with list-directed input."""
import json
import os
import sys


def table_and_directory(usage):
    """The table named on the command line and the output directory, made
    when missing; exits with the usage for any other command line."""
    if len(sys.argv) != 3:
        sys.exit(usage)
    source, directory = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        table = json.load(f)
    os.makedirs(directory, exist_ok=True)
    return table, directory


def write_lines(path, lines):
    """One item a line, the last one ended too."""
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
