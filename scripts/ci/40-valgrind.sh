#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Every test of the suite whose program is built here (the C++ tests, the
# C host) under valgrind memcheck, one process per test as ctest runs them:
# no error and no leak (definite, indirect or possible) allowed. Tests that
# run a script or an interpreter are left out.
# The programs are those of the native leg's tree (build-ci, RelWithDebInfo
# with line tables,
# which .ci/run builds first; GRIDQUILL_VALGRIND_BUILD names another built
# tree); only where there is none is a tree configured and built here.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
scripts/install-deps.sh build reliability

build=${GRIDQUILL_VALGRIND_BUILD:-build-ci}
if [[ ! -f $build/CMakeCache.txt ]]; then
  build=build-ci-valgrind
  cmake -S . -B "$build" -DGRIDQUILL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Up to date already after the native leg: this only checks.
cmake --build "$build" -j "$(nproc)"

rm -rf "$build/valgrind-logs"
ctest --test-dir "$build" --show-only=json-v1 >"$build/tests.json"
timeout 1500 /usr/bin/python3 - "$build" "$(nproc)" <<'PYTHON'
import concurrent.futures, json, os, re, subprocess, sys

build, jobs = os.path.realpath(sys.argv[1]), int(sys.argv[2])
# nouserintercepts: test programs that replace operator new or malloc (the
# out-of-memory tests) keep their own; valgrind still sees the C library's.
valgrind = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=definite,indirect,possible",
            "--errors-for-leak-kinds=definite,indirect,possible",
            "--soname-synonyms=somalloc=nouserintercepts", "--child-silent-after-fork=yes",
            # The one thing let pass: the threads of libgomp's pool, alive until
            # the end of the OpenMP test program.
            "--suppressions=" + os.path.join(os.getcwd(), "tests", "bindings", "fortran",
                                             "libgomp.supp")]
logs = os.path.join(build, "valgrind-logs")
os.makedirs(logs, exist_ok=True)

def is_native(program):
    try:
        with open(program, "rb") as f:
            return f.read(4) == b"\x7fELF" and program.startswith(build + os.sep)
    except OSError:
        return False

tests, setups, cleanups = [], [], []
for test in json.load(open(os.path.join(build, "tests.json")))["tests"]:
    command = test.get("command") or [""]
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ)
    # A twentieth of the random samples of the long comparisons
    # (tests/support/samples.h): natively they run in full.
    env.setdefault("GRIDQUILL_TEST_SAMPLES", "5")
    for entry in properties.get("ENVIRONMENT", []):
        key, _, value = entry.partition("=")
        env[key] = value
    entry = (test["name"], command, env, properties.get("WORKING_DIRECTORY", build))
    # Fixtures (an output directory made, say) run as they are, around the rest.
    if "FIXTURES_SETUP" in properties:
        setups.append(entry)
    elif "FIXTURES_CLEANUP" in properties:
        cleanups.append(entry)
    elif command[0] and is_native(os.path.realpath(command[0])):
        tests.append(entry)

def plain(entries):
    """Runs fixtures in order; a native one under valgrind as well."""
    for name, command, env, cwd in entries:
        if command[0] and is_native(os.path.realpath(command[0])):
            command = valgrind + command
        if subprocess.run(command, env=env, cwd=cwd).returncode != 0:
            sys.exit(f"fixture {name} failed")

def run(test):
    name, command, env, cwd = test
    log = os.path.join(logs, re.sub(r"[^A-Za-z0-9_.-]", "_", name) + ".log")
    with open(log, "w") as out:
        try:
            code = subprocess.run(valgrind + command, env=env, cwd=cwd, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=600).returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
    return name, code, log

failed = 0
plain(setups)
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for name, code, log in pool.map(run, tests):
        if code != 0:
            failed += 1
            print(f"FAILED under valgrind ({code}): {name}")
            print("".join(open(log).readlines()[-60:]))
plain(cleanups)
print(f"valgrind: {len(tests) - failed} of {len(tests)} tests clean")
sys.exit(1 if failed else 0)
PYTHON
