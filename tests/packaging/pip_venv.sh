#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# `pip install .` as a user does it, offline: a fresh venv made with Debian's
# Python (--system-site-packages, for numpy), pip with --no-build-isolation
# and --no-index over a copy of the source tree. Then, with no GRIDQUILL_*
# variable and no PYTHONPATH, `import gridquill` must find both libraries
# inside the installed package, report the library's version and write files.
#   pip_venv.sh <python> <source dir> <work dir> <project version>
# Exits 77 (skipped) when venv or pip are missing.
set -euo pipefail
python=$1 source=$2 work=$3 version=$4
fail() { echo "pip install: $*" >&2; exit 1; }

# docs/install.md shows the user's three lines of what this script does.
shown=$(awk '/<!-- test: .*pip_venv\.sh/ { getline; block = 1; next }
             block && /^```/ { exit } block' "$source/docs/install.md")
expected="/usr/bin/python3 -m venv --system-site-packages venv
venv/bin/pip install --no-build-isolation --no-index .
venv/bin/python -c 'import gridquill; print(gridquill.__version__)'"
[[ $(sed 's/ *# .*$//' <<<"$shown") == "$expected" ]] ||
  fail "docs/install.md's pip block is not what this script runs:"$'\n'"$shown"
[[ $(tail -1 <<<"$shown") == *"# $version" ]] ||
  fail "docs/install.md's pip block does not print $version: $(tail -1 <<<"$shown")"

rm -rf "$work"
mkdir -p "$work/source"
"$python" -c 'import ensurepip, venv' 2>/dev/null ||
  { echo "skipped: $python has no venv or ensurepip (Debian: python3-venv)"; exit 77; }
"$python" -m pip --version >/dev/null 2>&1 ||
  { echo "skipped: $python has no pip (Debian: python3-pip)"; exit 77; }

# The build writes build-pip/ into the tree it builds: a copy, so that the
# source stays as it is.
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/source" -xf -
"$python" -m venv --system-site-packages "$work/venv"
# A sanitizer build of the suite passes its flags down in the environment;
# the package is built as a user builds it: without CMAKE_BUILD_PARALLEL_LEVEL,
# so it must run as many jobs as the processors it may use, here those this
# test reserved (at most two of the ones it was given).
reserved=$("$python" -c 'import os, sys
cpus = sorted(os.sched_getaffinity(0))[:max(1, int(sys.argv[1]))]
print(",".join(map(str, cpus)))' "${CMAKE_BUILD_PARALLEL_LEVEL:-2}")
jobs=$(tr ',' '\n' <<<"$reserved" | wc -l)
env -u GRIDQUILL_LIBRARY -u GRIDQUILL_HL_LIBRARY -u PYTHONPATH -u CFLAGS -u CXXFLAGS -u LDFLAGS \
  -u CMAKE_BUILD_PARALLEL_LEVEL taskset -c "$reserved" "$work/venv/bin/python" -m pip install -v \
  --no-build-isolation --no-index --no-cache-dir --disable-pip-version-check "$work/source" \
  >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip install failed"; }
grep -q "gridquill: building the libraries with $jobs jobs" "$work/pip.log" ||
  fail "pip did not build with the $jobs jobs of the processors it may use:"$'\n'"$(grep -m1 'building the libraries' "$work/pip.log")"

header_version=$(sed -n 's/^#define GRIDQUILL_VERSION_STRING "\(.*\)"$/\1/p' "$source/include/gridquill.h")
mkdir -p "$work/run"
cd "$work/run"
env -i PATH=/usr/bin:/bin HOME="$work" "$work/venv/bin/python" - "$version" "$header_version" \
  "$work/venv" <<'PYTHON' || fail "the installed package does not work"
import os
import sys

import numpy as np

import gridquill

version, header_version, venv = sys.argv[1:]
assert gridquill.__version__ == version == header_version, (gridquill.__version__, version,
                                                            header_version)
package = os.path.dirname(os.path.realpath(gridquill.__file__))
assert package.startswith(os.path.realpath(venv) + os.sep), package
loaded = os.path.realpath(gridquill.library()._name)
assert loaded == os.path.join(package, "libgridquill.so.0"), loaded
loaded_hl = os.path.realpath(gridquill._native.hl_library()._name)
assert loaded_hl == os.path.join(package, "libgridquill_hl.so.0"), loaded_hl

gridquill.write_pvd("series.pvd", [(0.5, "a.vtu"), (1.0, 2, "b.vtu")])
with open("series.pvd", "rb") as f:
    written = f.read()
expected = (b'<VTKFile type="Collection" version="1.0" byte_order="LittleEndian" '
            b'header_type="UInt64">\n'
            b'\t<Collection>\n'
            b'\t\t<DataSet timestep="0.500000" part="0" file="a.vtu"/>\n'
            b'\t\t<DataSet timestep="1.000000" part="2" file="b.vtu"/>\n'
            b'\t</Collection>\n'
            b'</VTKFile>\n\n')
assert written == expected, written
gridquill.write_vtu("tetra.vtu", np.eye(4, 3), [[0, 1, 2, 3]], 10)
with open("tetra.vtu", "rb") as f:
    assert f.read(32) == b'<VTKFile type="UnstructuredGrid"'
# Read back by the installed package, the collection through its own hl.
assert [tuple(e[:3]) for e in gridquill.read_pvd("series.pvd")] == [(0.5, 0, "a.vtu"),
                                                                    (1.0, 2, "b.vtu")]
assert (gridquill.read_vtu("tetra.vtu").points == np.eye(4, 3)).all()
print("gridquill %s from %s" % (gridquill.__version__, loaded))
PYTHON
echo "pip install: the package works from the venv alone"
