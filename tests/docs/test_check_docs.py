# SPDX-License-Identifier: BSD-3-Clause
"""check_docs.py on small trees: each case is a page and the files beside
it, and the problems the checker must report for it (none for the good
ones), so that a checker that passes everything fails here."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402

TEST = "tests/run_example.py"        # a test that names docs/page.md and examples/ex.c
FILES = {
    TEST: "# runs docs/page.md's block and examples/ex.c\n",
    "examples/ex.c": "// SPDX-License-Identifier: BSD-3-Clause\nint main(void) { return 0; }\n",
    "docs/other.md": "# Other page\n\n## Its `first` part: here\n\n## Twice\n\n## Twice\n",
    "tests/silent.py": "# names nothing\n",
}
MARKED = "<!-- test: native (%s) -->\n" % TEST

# (page text, what the problems must say; empty when the page is good)
CASES = [
    (MARKED + "```c\nint main(void) { return 0; }\n```\n", []),
    ("<!-- test: native, asan (%s); same as examples/ex.c -->\n\n"
     "```c\nint main(void) { return 0; }\n```\n" % TEST, []),
    ("<!-- test: none, needs Windows -->\n```csharp\nclass A {}\n```\n", []),
    ("```\nplain output\n```\n\n```json\n{}\n```\n", []),
    ("<!-- test: none, needs a cluster -->\n```sh\nmake\n```\n", []),
    ("```sh\nmake\n```\n", ["a sh block without a marker"]),
    ("Text\n\n```cmake\nfind_package(gridquill)\n```\n", ["a cmake block without a marker"]),
    ("```bat\ncl solver.c\n```\n", ["a bat block without a marker"]),
    ("- a list item:\n\n  " + MARKED + "  ```python\n  print(1)\n  ```\n", []),
    ("```c\nint main(void) { return 0; }\n```\n", ["a c block without a marker"]),
    ("Text\n\n```python\nprint(1)\n```\n", ["a python block without a marker"]),
    ("<!-- test: none -->\n```c\nx\n```\n", ["says why"]),
    ("<!-- test: nightly (%s) -->\n```c\nx\n```\n" % TEST, ["'nightly' is no CI leg"]),
    ("<!-- test: native (tests/gone.py) -->\n```c\nx\n```\n", ["tests/gone.py, which does not exist"]),
    ("<!-- test: native (tests/silent.py) -->\n```c\nx\n```\n", ["neither tests/silent.py"]),
    ("<!-- test: native (%s); same as examples/ex.c -->\n```c\nint main() {}\n```\n" % TEST,
     ["differs from examples/ex.c"]),
    ("<!-- test: native (%s); same as examples/gone.c -->\n```c\nx\n```\n" % TEST,
     ["examples/gone.c, which does not exist"]),
    ("<!-- test: native -->\n```c\nx\n```\n", ["a marker reads"]),
    (MARKED + "\nText between.\n\n```c\nx\n```\n",
     ["a c block without a marker", "a marker that no fenced block follows"]),
    ("```c\nnever closed\n", ["never closed", "a c block without a marker"]),
    ("[other](other.md), [part](other.md#its-first-part-here), [twice](other.md#twice-1), "
     "[up](../examples/ex.c), [folder](../examples/), [web](https://example.org/x#y), "
     "[self](#a-heading)\n\n# A heading\n", []),
    ("[gone](gone.md)\n", ["the link gone.md leads to nothing"]),
    ("[part](other.md#its-first-part)\n", ["other.md#its-first-part names no heading"]),
    ("[twice](other.md#twice-2)\n", ["names no heading"]),
    ("[self](#nowhere)\n\n# Somewhere\n", ["#nowhere names no heading of docs/page.md"]),
    ("[code](../examples/ex.c#main)\n", ["an anchor into a file without headings"]),
    ("`[not a link](gone.md)` and\n\n```text\n[neither](gone.md)\n```\n", []),
    ("```markdown\n<!-- test: native (tests/gone.py) -->\n```\n", []),
]


class CheckDocs(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="gridquill-docs-")
        self.addCleanup(shutil.rmtree, self.root, True)
        for name, text in FILES.items():
            os.makedirs(os.path.join(self.root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
                f.write(text)

    def test_cases(self):
        for page, expected in CASES:
            with self.subTest(page=page):
                with open(os.path.join(self.root, "docs", "page.md"), "w", encoding="utf-8") as f:
                    f.write(page)
                problems = [p for p in check_docs.check(self.root) if p.startswith("docs/page.md")]
                self.assertEqual(len(problems), len(expected), problems)
                for problem, wanted in zip(problems, expected):
                    self.assertIn(wanted, problem)

    def test_documents_checked(self):
        for name in ("README.md", "CONTRIBUTING.md", "bench/README.md", "tools/a-tool/README.md",
                     "docs/page.md"):
            os.makedirs(os.path.join(self.root, os.path.dirname(name) or "."), exist_ok=True)
            with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
                f.write("```c\nx\n```\n")
        self.assertEqual(sorted(p.split(":")[0] for p in check_docs.check(self.root)),
                         ["CONTRIBUTING.md", "README.md", "bench/README.md", "docs/page.md",
                          "tools/a-tool/README.md"])

    def test_github_anchors(self):
        for heading, anchor in [("The `bind(c)` module", "the-bindc-module"),
                                ("Checking files: gridquill-check", "checking-files-gridquill-check"),
                                ("C++: gridquill.hpp", "c-gridquillhpp"),
                                ("What this machine's memory allows",
                                 "what-this-machines-memory-allows"),
                                ("gridquill-check's speed", "gridquill-checks-speed"),
                                ("Scaling, 1e4 to 1e7 cells", "scaling-1e4-to-1e7-cells"),
                                ("Without the binding: P/Invoke", "without-the-binding-pinvoke"),
                                ("snake_case stays", "snake_case-stays")]:
            with self.subTest(heading=heading):
                self.assertEqual(check_docs.slug(heading), anchor)


if __name__ == "__main__":
    unittest.main()
