#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The suite's native test programs (the C++ tests and the C host) under
# ThreadSanitizer, the library included: any report fails the step. Tests
# that run an interpreter or a script are left out, since an interpreter
# cannot load a library built with the sanitizer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build reliability

# Line tables only (-g1): reports keep their file:line, and the build
# takes about half the time that full debugging information costs.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_Fortran_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
build=build-ci-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
rm -rf "$build"
CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="-fsanitize=thread" \
  cmake -S . -B "$build" -DGRIDQUILL_BUILD_TESTS=ON -DGRIDQUILL_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

# The tests whose program is one built here (under the given folders of
# the build, or anywhere in it), as a ctest name pattern.
tests_of() {
  ctest --test-dir "$build" --show-only=json-v1 | /usr/bin/python3 -c '
import json, os, re, sys
build = os.path.realpath(sys.argv[1])
places = [os.path.join(build, p) + os.sep for p in sys.argv[2:]] or [build + os.sep]
names = []
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or [""]
    program = os.path.realpath(command[0])
    try:
        with open(program, "rb") as f:
            elf = f.read(4) == b"\x7fELF"
    except OSError:
        elf = False
    if elf and any(program.startswith(p) for p in places):
        names.append(re.escape(test["name"]))
print("^(" + "|".join(names) + ")$")
' "$build" "$@"
}
native=$(tests_of)
# The high-level library's tests and the C++ face's, which checks through
# it, run again with the checks' threads off and with four.
checks=$(tests_of tests/hl tests/cxx)

# Only the Fortran runtime, which is not built with the sanitizer, gets a
# pass: its own I/O locks look like a lock-order inversion to it.
cat >"$build/tsan.supp" <<'SUPPRESSIONS'
deadlock:libgfortran.so
SUPPRESSIONS
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66:suppressions=$PWD/$build/tsan.supp"
timeout 900 ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "$native"
for threads in 1 4; do
  GRIDQUILL_THREADS=$threads timeout 600 ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "$checks"
done
