#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds gridquill and runs the demo, which writes ./gridquill-demo-output/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GRIDQUILL_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target gridquill-demo
"$build/examples/gridquill-demo" "$@"
