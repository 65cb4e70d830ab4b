#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs an MPI program on N processes of this machine with OpenMPI's mpirun:
#
#   examples/mpi/run.sh N program [arguments...]
#
# MPIEXEC names the launcher (default: mpirun). More processes than cores are
# allowed (--oversubscribe); as root, OpenMPI also needs --allow-run-as-root.
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 N program [arguments...]" >&2
  exit 2
fi
n=$1
shift
options=(--oversubscribe)
if [[ $(id -u) -eq 0 ]]; then
  options+=(--allow-run-as-root)
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
exec "${MPIEXEC:-mpirun}" "${options[@]}" -n "$n" "$@"
