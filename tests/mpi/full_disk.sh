#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs full_disk_test on N ranks over a tmpfs of 256 KiB, mounted in a mount
# namespace of its own so that it goes away with the test however the test
# ends:
#   full_disk.sh N program scratch-directory
# Exits 77 (skipped) where the tmpfs cannot be had: not root, or no right to
# make a mount namespace or to mount (a container without CAP_SYS_ADMIN).
set -euo pipefail
ranks=$1 program=$2 dir=$3
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../examples/mpi/run.sh
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: mounting a small tmpfs needs root"
  exit 77
fi
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: no mount namespace can be made here (unshare --mount failed)"
  exit 77
fi
rm -rf "$dir"
mkdir -p "$dir/disk"
exec unshare --mount --propagation private bash -c '
  if ! mount -t tmpfs -o size=256k gridquill-full-disk "$1"; then
    echo "skipped: cannot mount a tmpfs on $1"
    exit 77
  fi
  bash "$2" "$3" "$4" "$1"' full-disk "$dir/disk" "$run" "$ranks" "$program"
