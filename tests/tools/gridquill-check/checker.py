# SPDX-License-Identifier: BSD-3-Clause
"""Running gridquill-check (GRIDQUILL_CHECK names the program) from the
tests: its exit status and its lines."""
import os
import subprocess

CHECK = os.environ.get("GRIDQUILL_CHECK", "")


def run_check(args, cwd=None, env=None):
    """(exit status, stdout lines) of gridquill-check with these arguments."""
    child = subprocess.run([CHECK] + list(args), cwd=cwd, env=env, capture_output=True,
                           text=True, errors="surrogateescape", timeout=120)
    return child.returncode, child.stdout.splitlines()


def assert_clean(test, paths, strict=True):
    """No problem at all in the files (and what they list)."""
    status, lines = run_check((["--strict"] if strict else []) + list(paths))
    test.assertEqual(status, 0, "\n".join(lines))
    return lines
