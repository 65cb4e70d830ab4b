#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# ParaView 5.11 as a reader, where it can be had: Debian's paraview and
# python3-paraview (with the libraries they need that the machine lacks)
# unpacked privately with apt-get download and dpkg -x, never installed
# (python3-paraview conflicts with python3-vtk9, which the suite needs).
#  1. the reader table again, VTK 9.1 and ParaView's pvbatch under xvfb-run:
#     the severity the readers call for must be the committed table's (a
#     case that differs is read twice more, and what does not repeat is
#     listed as unsteady, not taken for a change);
#  2. gridquill-paraview: with Debian's libexpat1 that defers reparsing
#     (also unpacked privately), pvbatch reads no appended file over 4 KB,
#     and through gridquill-paraview it reads it.
# Skips (exit 0) when the packages cannot be fetched or pvbatch cannot run.
# 200 MB of downloads on a fresh machine: the unpacked packages are kept in
# a cache outside the clone, one directory per Debian version of them
# (GRIDQUILL_CI_CACHE, default ~/.cache/gridquill-ci), and fetched again
# only where it holds none.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root="$PWD"

skip() { echo "paraview: skipped: $*"; exit 0; }
command -v apt-get >/dev/null && command -v dpkg >/dev/null || skip "no apt-get or dpkg"
command -v xvfb-run >/dev/null || skip "no xvfb-run (Debian: xvfb)"

# The libraries and the checker of the native leg's tree (build-ci), up to
# date already after .ci/run's first leg; a tree of their own where there is none.
build=${GRIDQUILL_NATIVE_BUILD:-build-ci}
if [[ ! -f $build/CMakeCache.txt ]]; then
  build=build-ci-paraview
  cmake -S . -B "$build" -DGRIDQUILL_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${GRIDQUILL_JOBS:-$(nproc)}" --target gridquill gridquill-check gridquill_expat_no_deferral
build=$(cd "$build" && pwd)
export GRIDQUILL_CHECK="$build/tools/gridquill-check/gridquill-check"
export GRIDQUILL_PARAVIEW="$build/tools/gridquill-paraview/gridquill-paraview"
export GRIDQUILL_LIBRARY="$build/libgridquill.so"
export GRIDQUILL_HEADER="$root/include/gridquill.h"
export PYTHONPATH="$root/bindings/python:$root/tests/tools/gridquill-check"

candidate() { apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | tr -c 'A-Za-z0-9.+~\n-' _; }
cache=${GRIDQUILL_CI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gridquill-ci}
mkdir -p "$cache" 2>/dev/null && [[ -w $cache ]] || cache="$build/ci-cache"
mkdir -p "$cache"
scratch="$cache/paraview-$(candidate paraview)"
if [[ ! -x $scratch/usr/bin/pvbatch ]]; then
  # Unpacked beside it and moved in whole: an interrupted fetch leaves no
  # half tree that a later run would take for a whole one.
  rm -rf "$scratch.partial"
  timeout 900 /usr/bin/python3 - "$scratch.partial" <<'PYTHON' || skip "paraview could not be unpacked"
import sys
sys.path.insert(0, "tools/gridquill-check")
import reader_table
reader_table.unpack_paraview(sys.argv[1])
PYTHON
  rm -rf "$scratch"
  mv "$scratch.partial" "$scratch"
fi
lib="$scratch/usr/lib"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
pvpath="$lib/$arch:$lib/$arch/paraview-5.11:$lib"
# pvbatch aborts where it cannot make its render window (an X server that
# another xvfb-run -a took at the same moment): that run says nothing of the
# file, and is made again, up to five times.
pvbatch() {
  local try
  for try in 1 2 3 4 5; do
    env LD_LIBRARY_PATH="$1${1:+:}$pvpath" PYTHONPATH="$lib/python3/dist-packages" \
      timeout 120 xvfb-run -a "${@:2}" "$scratch/usr/bin/pvbatch" tools/gridquill-check/reader_dump.py \
      --paraview "$work/$file" 2>"$work/pvbatch.err" && break
    grep -q 'vtkXOpenGLRenderWindow::CreateAWindow' "$work/pvbatch.err" || break
    sleep "$try"
  done
  cat "$work/pvbatch.err" >&2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PYTHON'
import sys
import numpy as np
import gridquill as gq
import test_mutations as tm
tm.write_good(sys.argv[1] + "/good.vtu", True)
n = 400
pts = np.random.default_rng(1).random((n, 3))
records = [gq.DataArray.appended(pts, "p", components=3),
           gq.DataArray.appended(np.arange(n, dtype=np.int64), "c"),
           gq.DataArray.appended(np.arange(1, n + 1, dtype=np.int64), "o"),
           gq.DataArray.appended(np.ones(n, np.uint8), "t")]
gq.write_vtu_file(sys.argv[1] + "/big.vtu", [gq.Piece(n, n, *records)])
PYTHON
file=good.vtu
# What pvbatch says when it cannot run (a library, a display) is the reason
# given for the skip.
pvbatch "" >"$work/probe.out" 2>"$work/probe.err" || true
grep -q '"points": \[0.0' "$work/probe.out" ||
  skip "pvbatch does not run here: $(grep -m1 -iE 'error|cannot|not found' "$work/probe.err" ||
                                      head -1 "$work/probe.err")"

echo "== the reader table with ParaView"
# A pvbatch that fails on the good files themselves (the first thing the
# table reads) says that ParaView does not run here, not that the readers
# changed: the step is skipped then, as where ParaView cannot be unpacked.
if ! timeout 900 /usr/bin/python3 tools/gridquill-check/reader_table.py --paraview "$scratch" \
  --jobs "${GRIDQUILL_JOBS:-$(nproc)}" --expect tools/gridquill-check/reader_table.json \
  --json "$work/table.json" 2>"$work/table.err"; then
  cat "$work/table.err" >&2
  grep -q 'cannot read the good' "$work/table.err" && skip "pvbatch fails on a good file here"
  exit 1
fi
/usr/bin/python3 - "$work/table.json" tools/gridquill-check/reader_table.json <<'PYTHON'
import json, sys
now, committed = (json.load(open(p))["cases"] for p in sys.argv[1:])
drift = [(a["case"], b["readers"], a["readers"]) for a, b in zip(now, committed)
         if a["case"] != b["case"] or a["readers"] != b["readers"]]
for case, was, is_now in drift:
    print("reader table: %s: committed %s, readers now call for %s" % (case, was, is_now))
if drift or len(now) != len(committed):
    sys.exit("the readers no longer do what tools/gridquill-check/reader_table.json says")
PYTHON

echo "== gridquill-paraview with an expat that defers reparsing"
expat="$cache/expat-$(candidate libexpat1)"
mkdir -p "$expat"
if compgen -G "$expat/libexpat1_*.deb" >/dev/null || ( cd "$expat" && apt-get download libexpat1 >/dev/null 2>&1 ); then
  dpkg -x "$expat"/libexpat1_*.deb "$expat"
  deferring=$(dirname "$(find "$expat" -name 'libexpat.so.1' | head -1)")
  if nm -D "$deferring/libexpat.so.1" | grep -q XML_SetReparseDeferralEnabled; then
    file=big.vtu
    if pvbatch "$deferring" | grep -q '"points": \[0.5'; then
      echo "pvbatch reads a large appended file even with this expat: nothing to work around"
    else
      pvbatch "$deferring" "$build/tools/gridquill-paraview/gridquill-paraview" \
        | grep -q '"points": \[0.5' || { echo "gridquill-paraview: pvbatch still reads nothing"; exit 1; }
      echo "gridquill-paraview: pvbatch reads the file that it reads nothing of without"
    fi
  else
    echo "libexpat1 of this release does not defer reparsing: step 2 skipped"
  fi
else
  echo "libexpat1 could not be downloaded: step 2 skipped"
fi
echo "paraview: passed"
