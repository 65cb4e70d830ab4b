#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Runs the configure, build and test lines that the pages show for the
source tree itself (CONTRIBUTING.md, the README's Quick start, the fuzzing
of docs/reliability.md, bench/README.md's build lines), as far as a test
can in seconds:

    build_lines.py --list SOURCE
    build_lines.py CASE SOURCE BUILD WORK

A case is a shell block whose marker names this script (<page>-<n>, the
n-th such block of the page), or bench/README.md's indented `cmake` lines
(bench-readme). Each line, its `\\` continuations joined, its comment
dropped, is one of
- `[VAR=value ...] cmake -S . -B DIR ...`: configured for real, in a fresh
  DIR under WORK (a line shown twice is run once);
- `cmake --build DIR [-j N] [--target T ...]`: DIR is one configured above,
  the parallel level is bounded (a number or "$(nproc)": a bare -j starts
  as many compilers as there are files), and each target exists there;
  nothing is compiled, BUILD (this tree's build) shows that it builds;
- `ctest --test-dir DIR ...`: DIR is configured with tests it lists;
- `DIR/path/program ...` after `mkdir -p ... &&`: the program is a target
  of DIR;
- `scripts/demo.sh`: run for real against BUILD, in WORK, where it must
  write gridquill-demo-output/ with its series;
- `scripts/test.sh`: the native CI leg (.ci/run) itself, which must run it.
Anything else fails the case. Exits 77 (skipped) when the line's compiler
is missing.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_docs  # noqa: E402

ME = "tests/docs/build_lines.py"
BENCH = os.path.join("bench", "README.md")


def case_name(page, n):
    stem = os.path.splitext(page.replace(os.sep, "/"))[0].lower().replace("/", "-")
    return "%s-%d" % (stem, n)


def cases(source):
    """{case: (page, lines)} of the blocks marked for this script and of the
    build lines of bench/README.md."""
    found = {}
    for page in check_docs.documents(source):
        text = check_docs.read(os.path.join(source, page))
        for n, body in enumerate(check_docs.blocks_for(text, "sh", ME), 1):
            found[case_name(page, n)] = (page, joined(body.split("\n")))
    bench = os.path.join(source, BENCH)
    if os.path.isfile(bench):
        # Indented code inside the list of benchmarks: the configure and
        # build lines only (the timing runs are the benchmarks' own).
        lines = [l.strip() for _, l in check_docs.outside_blocks(check_docs.read(bench).split("\n"))
                 if re.match(r"^\s{4,}cmake\s", l)]
        if lines:
            found["bench-readme"] = (BENCH, lines)
    return found


def joined(lines):
    """The lines with their continuations joined, empty ones and comments dropped."""
    result, pending = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        line = (pending + line).strip()
        pending = ""
        if line and not line.startswith("#"):
            result.append(line)
    return result


class Failure(Exception):
    pass


class Case:
    def __init__(self, source, build, work, page):
        self.source, self.build, self.work, self.page = source, build, work, page
        self.configured = {}              # DIR -> configure output
        self.done = set()

    def run(self, argv, cwd=None, env=None):
        done = subprocess.run(argv, cwd=cwd or self.work, env=env, capture_output=True,
                              text=True, timeout=240)
        if done.returncode != 0:
            raise Failure("%s failed (%d):\n%s%s" % (" ".join(argv), done.returncode,
                                                      done.stdout[-4000:], done.stderr[-4000:]))
        return done.stdout + done.stderr

    def directory(self, name):
        if name not in self.configured:
            raise Failure("%s names %s, which no line above configures" % (self.page, name))
        return os.path.join(self.work, name)

    def line(self, line):
        words = shlex.split(line, comments=True)
        if not words:
            return
        if line in self.done:
            return
        self.done.add(line)
        env = dict(os.environ)
        while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
            name, _, value = words.pop(0).partition("=")
            env[name] = value
            if name in ("CC", "CXX") and not shutil.which(value):
                print("skipped: no %s" % value)
                sys.exit(77)
        if not words:
            raise Failure("%s: a line of only variables: %s" % (self.page, line))
        if "&&" in words:
            at = words.index("&&")
            first, rest = words[:at], words[at + 1:]
            if first[:2] != ["mkdir", "-p"]:
                raise Failure("%s: a line this test cannot run: %s" % (self.page, line))
            words = rest
        command = words[0]
        if command == "cmake" and words[1:2] == ["-S"]:
            self.configure(words, env)
        elif command == "cmake" and words[1:2] == ["--build"]:
            self.build_line(words)
        elif command == "ctest":
            self.ctest(words)
        elif command == "scripts/demo.sh" and len(words) == 1:
            self.demo()
        elif command == "scripts/test.sh" and len(words) == 1:
            ci = check_docs.read(os.path.join(self.source, ".ci", "run")).replace("\\\n", " ")
            if not re.search(r"^leg native .*scripts/test\.sh$", ci, re.M):
                raise Failure("%s shows scripts/test.sh, which .ci/run's native leg no longer "
                              "runs" % self.page)
        elif "/" in command and command.split("/", 1)[0] in self.configured:
            directory, program = command.split("/", 1)
            self.target(directory, os.path.basename(program))
        else:
            raise Failure("%s: a line this test cannot run: %s" % (self.page, line))

    def configure(self, words, env):
        if len(words) < 5 or words[2] != "." or words[3] != "-B":
            raise Failure("%s: configure the tree as `cmake -S . -B DIR`: %s" %
                          (self.page, " ".join(words)))
        name = words[4]
        argv = ["cmake", "-S", self.source, "-B", os.path.join(self.work, name)] + words[5:]
        self.configured[name] = self.run(argv, env=env)

    def build_line(self, words):
        self.directory(words[2])                  # configured above
        rest = words[3:]
        targets = []
        i = 0
        while i < len(rest):
            word = rest[i]
            if word in ("-j", "--parallel"):
                level = rest[i + 1] if i + 1 < len(rest) else ""
                if not re.match(r"^([1-9][0-9]*|\$\(nproc\))$", level):
                    raise Failure("%s: `%s` without a bound starts a compiler for every file at "
                                  "once: give it a number or \"$(nproc)\"" % (self.page,
                                                                              " ".join(words)))
                i += 2
            elif re.match(r"^-j[1-9][0-9]*$", word):
                i += 1
            elif word in ("--target", "-t"):
                i += 1
                while i < len(rest) and not rest[i].startswith("-"):
                    targets.append(rest[i])
                    i += 1
            else:
                raise Failure("%s: an option this test does not know: %s" % (self.page, word))
        for target in targets:
            self.target(words[2], target)

    def target(self, name, target):
        directory = self.directory(name)
        listed = self.run(["cmake", "--build", directory, "--target", "help"])
        if not re.search(r"^\.\.\. %s( |$)" % re.escape(target), listed, re.M):
            if "mpi" in target and re.search(r"MPI.*skipped", self.configured[name]):
                print("%s: no MPI here, so no %s" % (self.page, target))
                return
            raise Failure("%s: %s has no target %s" % (self.page, name, target))

    def ctest(self, words):
        if words[1:2] != ["--test-dir"]:
            raise Failure("%s: a ctest line without --test-dir: %s" % (self.page, " ".join(words)))
        listed = self.run(["ctest", "--test-dir", self.directory(words[2]), "-N"])
        total = re.search(r"Total Tests: (\d+)", listed)
        if not total or int(total.group(1)) == 0:
            raise Failure("%s: `%s` finds no tests in that build" % (self.page, " ".join(words)))

    def demo(self):
        # Against this tree's build, which it configures again as it is and
        # whose demo it builds: at most two compilers.
        env = dict(os.environ, GRIDQUILL_BUILD_DIR=self.build, OMP_NUM_THREADS="2")
        self.run([os.path.join(self.source, "scripts", "demo.sh")], env=env)
        out = os.path.join(self.work, "gridquill-demo-output")
        if not os.path.isfile(os.path.join(out, "series.pvd")):
            raise Failure("%s: scripts/demo.sh wrote no gridquill-demo-output/series.pvd"
                          % self.page)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--list":
        print(";".join(sorted(cases(sys.argv[2]))))
        return
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    case, source, build, work = sys.argv[1], *map(os.path.abspath, sys.argv[2:])
    known = cases(source)
    if case not in known:
        sys.exit("build lines (%s): no such case (there are %s)" % (case, ", ".join(sorted(known))))
    page, lines = known[case]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    runner = Case(source, build, work, page)
    try:
        for line in lines:
            runner.line(line)
    except Failure as failure:
        sys.exit("build lines (%s): %s" % (case, failure))
    print("build lines (%s): %s's %d lines configure, name what they build and run"
          % (case, page, len(lines)))


if __name__ == "__main__":
    main()
