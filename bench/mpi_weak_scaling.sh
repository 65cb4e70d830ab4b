#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The weak-scaling table of bench/README.md: every mode, format and rank
# count, in one run, on tmpfs and on the disk, then the files a step makes
# and VTK's time to open one 8-piece file against 8 files.
#   bench/mpi_weak_scaling.sh <build dir with -DGRIDQUILL_BUILD_BENCHMARKS=ON> [runs] [disk dir]
# The disk dir (default /var/tmp) must not be a tmpfs. Nothing syncs: the
# disk figures are those of writes into the page cache, as a simulation
# sees them, not of the device.
set -euo pipefail
build=$1 runs=${2:-5} disk=${3:-/var/tmp}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$build/bench/mpi_weak_scaling
run=$here/../examples/mpi/run.sh
if [[ $(stat -f -c %T "$disk") == tmpfs ]]; then
  echo "$disk is a tmpfs: name a directory on a disk" >&2
  exit 2
fi
echo "# $(date -u +%FT%TZ) $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for place in /dev/shm "$disk"; do
  dir=$place/gridquill-weak-$$
  kind=$(stat -f -c %T "$place")
  for format in appended text; do
    for ranks in 1 2 4 8; do
      for mode in limit replace-limit per-rank collective; do
        rm -rf "$dir" && mkdir -p "$dir"
        line=$(bash "$run" "$ranks" "$program" "$mode" "$format" "$dir" "$runs")
        echo "$place ($kind) $line files=$(find "$dir" -type f | wc -l)"
      done
    done
  done
  rm -rf "$dir"
done

# VTK's serial reader, best of 5: one file of 8 pieces against the 8 files
# of the same pieces (appended, on tmpfs).
dir=/dev/shm/gridquill-weak-read-$$
rm -rf "$dir" && mkdir -p "$dir/one" "$dir/eight"
bash "$run" 8 "$program" collective appended "$dir/one" 1 >/dev/null
bash "$run" 8 "$program" per-rank appended "$dir/eight" 1 >/dev/null
/usr/bin/python3 - "$dir" <<'EOF'
import glob, sys, time
import vtk
dir = sys.argv[1]
def best(files):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        cells = 0
        for name in files:
            reader = vtk.vtkXMLUnstructuredGridReader()
            reader.SetFileName(name)
            reader.Update()
            cells += reader.GetOutput().GetNumberOfCells()
        times.append(time.perf_counter() - start)
    return min(times), cells
one, cells_one = best([dir + "/one/step.vtu"])
eight, cells_eight = best(sorted(glob.glob(dir + "/eight/step-*.vtu")))
print(f"vtk open: one 8-piece file {one:.3f} s ({cells_one} cells), "
      f"8 files {eight:.3f} s ({cells_eight} cells), vtk {vtk.vtkVersion.GetVTKVersion()}")
EOF
rm -rf "$dir"
