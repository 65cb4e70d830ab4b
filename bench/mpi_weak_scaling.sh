#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The weak-scaling table of bench/README.md: every mode, format and rank
# count, in one run, on tmpfs and on the disk.
#   bench/mpi_weak_scaling.sh <build dir with -DGRIDQUILL_BUILD_BENCHMARKS=ON> [runs]
set -euo pipefail
build=$1 runs=${2:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$build/bench/mpi_weak_scaling
for place in /dev/shm "${TMPDIR:-/var/tmp}"; do
  dir=$place/gridquill-weak-$$
  for format in appended text; do
    for ranks in 1 2 4 8; do
      for mode in limit per-rank collective; do
        rm -rf "$dir" && mkdir -p "$dir"
        echo -n "$place "
        bash "$here/../examples/mpi/run.sh" "$ranks" "$program" "$mode" "$format" "$dir" "$runs"
      done
    done
  done
  rm -rf "$dir"
done
