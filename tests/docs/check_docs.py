#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Checks the documentation of a source tree:

    /usr/bin/python3 check_docs.py SOURCE_DIR

- every fenced block of program code (c, cpp, fortran, python, csharp) or
  of what a user pastes (sh, cmake, make, bat, ...) has a marker on the line
  before its fence, an HTML comment that says which CI
  leg runs it and through which test, or why none can:

      <!-- test: native (tests/interop/test_examples.py); same as examples/readme_example.c -->
      <!-- test: none, C#/.NET needs Windows -->

  Each file a marker names must exist, and the test (or the CMakeLists.txt
  that registers it, in its folder) must name the document or the file the
  block is the same as, so that a marker cannot outlive its test. "same as"
  asks the block to be that file, byte for byte, but for the licence line
  at its top. Blocks of other languages (text, json, a plain fence: output
  shown) may carry a marker too; it is checked the same way.
- every relative link and image resolves to a file or folder of the tree,
  and every #anchor to a heading of its Markdown file, spelled as GitHub
  makes heading anchors.

Prints one line per problem and exits 1 when there is any.
"""
import os
import re
import sys

PROGRAM_LANGUAGES = {"c", "cpp", "fortran", "python", "csharp"}
# What a user pastes into a shell or a build file: as much a program as the
# others, and as easily left behind by a change.
PASTED_LANGUAGES = {"sh", "bash", "shell", "console", "cmake", "make", "makefile", "bat", "cmd",
                    "powershell", "ps1"}
LEGS = {"native", "asan", "static", "tsan", "fuzz", "valgrind", "cross", "portable", "windows",
        "packages", "paraview"}
FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})\s*([^\s`]*)")
MARKER = re.compile(r"^\s*<!--\s*test:(.*?)-->\s*$")
TESTED = re.compile(r"^\s*([a-z, ]+?)\s*\(([^)]*)\)\s*(?:;\s*same as\s+(\S+))?\s*$")
LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def documents(root):
    """The Markdown files whose blocks and links are checked."""
    names = ["README.md", "CONTRIBUTING.md", os.path.join("bench", "README.md")]
    for folder in ("docs", "tools"):
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for entry in sorted(os.listdir(base)):
            if folder == "docs" and entry.endswith(".md"):
                names.append(os.path.join(folder, entry))
            elif folder == "tools" and os.path.isfile(os.path.join(base, entry, "README.md")):
                names.append(os.path.join(folder, entry, "README.md"))
    return [n for n in names if os.path.isfile(os.path.join(root, n))]


def blocks(lines):
    """(fence line index, language, body text, closed) of each fenced block."""
    found = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        indent, fence, language = opening.groups()
        body = []
        j = i + 1
        while j < len(lines):
            closing = re.match(r"^\s*(" + re.escape(fence[0]) + "{" + str(len(fence)) + r",})\s*$",
                               lines[j])
            if closing:
                break
            line = lines[j]
            # A fence indented inside a list item: its lines lose that indent.
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            j += 1
        found.append((i, language.lower(), "".join(l + "\n" for l in body), j < len(lines)))
        i = j + 1
    return found


def marked_blocks(lines):
    """(fence line index, language, body, closed, marker line index or None,
    marker text or None) of each fenced block."""
    for index, language, body, closed in blocks(lines):
        before = index - 1
        while before >= 0 and not lines[before].strip():
            before -= 1
        marker = MARKER.match(lines[before]) if before >= 0 else None
        yield (index, language, body, closed, before if marker else None,
               marker.group(1).strip() if marker else None)


def blocks_for(document_text, language, test):
    """The bodies of the blocks of a language whose marker names a test."""
    return [body for _, block_language, body, _, _, marker in
            marked_blocks(document_text.split("\n"))
            if block_language == language and marker and test in marker]


def slug(text):
    """The anchor GitHub gives a heading of this text (before de-duplication)."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)     # links keep their text
    text = re.sub(r"<[^>]+>", "", text)                         # inline HTML goes
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def outside_blocks(lines):
    """(line number, line) of the lines outside fenced blocks."""
    in_block = False
    fence = ""
    for number, line in enumerate(lines, 1):
        opening = FENCE.match(line)
        if opening and not in_block:
            in_block, fence = True, opening.group(2)
        elif in_block:
            if re.match(r"^\s*" + re.escape(fence[0]) + "{" + str(len(fence)) + r",}\s*$", line):
                in_block = False
        else:
            yield number, line


def anchors(lines):
    """Every anchor of a Markdown text's headings, duplicates numbered as GitHub does."""
    seen = {}
    result = set()
    for _, line in outside_blocks(lines):
        heading = HEADING.match(line)
        if not heading:
            continue
        base = slug(heading.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else "%s-%d" % (base, count))
    return result


def prose(lines):
    """(line number, text) of the lines outside fenced blocks, inline code removed."""
    for number, line in outside_blocks(lines):
        yield number, re.sub(r"(`+).*?\1", "", line)


def without_licence_line(text):
    first, _, rest = text.partition("\n")
    return rest if "SPDX-License-Identifier" in first else text


def check_marker(root, document, number, text, body, problems):
    where = "%s:%d" % (document, number)
    if text.startswith("none"):
        if not re.match(r"^none,\s*\S", text):
            problems.append("%s: a marker of an untested block says why: 'test: none, REASON'"
                            % where)
        return
    tested = TESTED.match(text)
    if not tested:
        problems.append("%s: a marker reads 'test: LEG (TEST_FILE)[; same as FILE]' or "
                        "'test: none, REASON', not %r" % (where, text))
        return
    legs, tests, same = tested.groups()
    for leg in (l.strip() for l in legs.split(",")):
        if leg not in LEGS:
            problems.append("%s: %r is no CI leg (%s)" % (where, leg, ", ".join(sorted(LEGS))))
    named = [document] + ([same] if same else [])
    for test in (t.strip() for t in tests.split(",") if t.strip()):
        path = os.path.join(root, test)
        if not os.path.isfile(path):
            problems.append("%s: the marker names %s, which does not exist" % (where, test))
            continue
        texts = [read(path)]
        registry = os.path.join(os.path.dirname(path), "CMakeLists.txt")
        if os.path.isfile(registry):
            texts.append(read(registry))
        mentioned = any(document.replace(os.sep, "/") in t for t in texts) or \
            bool(same) and any(same in t or os.path.basename(same) in t for t in texts)
        if not mentioned:
            problems.append("%s: neither %s nor its CMakeLists.txt names %s" %
                            (where, test, " or ".join(named)))
    if same:
        path = os.path.join(root, same)
        if not os.path.isfile(path):
            problems.append("%s: the block is to be the same as %s, which does not exist"
                            % (where, same))
        elif without_licence_line(read(path)) != body:
            problems.append("%s: the block differs from %s" % (where, same))


def check_document(root, document, problems):
    path = os.path.join(root, document)
    lines = read(path).split("\n")
    marked = set()
    for index, language, body, closed, before, marker in marked_blocks(lines):
        if not closed:
            problems.append("%s:%d: a fenced block is never closed" % (document, index + 1))
        if marker is not None:
            marked.add(before)
            check_marker(root, document, before + 1, marker, body, problems)
        elif language in PROGRAM_LANGUAGES or language in PASTED_LANGUAGES:
            problems.append("%s:%d: a %s block without a marker ('<!-- test: ... -->' on the "
                            "line before its fence)" % (document, index + 1, language))
    for number, line in prose(lines):
        if MARKER.match(line) and number - 1 not in marked:
            problems.append("%s:%d: a marker that no fenced block follows" % (document, number))

    own = anchors(lines)
    for number, line in prose(lines):
        for target in LINK.findall(line):
            if not target or re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue                                     # https:, mailto: ...
            file_part, _, anchor = target.partition("#")
            where = "%s:%d" % (document, number)
            if file_part:
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part))
                if not os.path.exists(resolved):
                    problems.append("%s: the link %s leads to nothing" % (where, target))
                    continue
            else:
                resolved = path
            if not anchor:
                continue
            if not resolved.endswith(".md") or not os.path.isfile(resolved):
                problems.append("%s: the link %s has an anchor into a file without headings"
                                % (where, target))
                continue
            targets = own if resolved == path else \
                anchors(read(resolved).split("\n"))
            if anchor not in targets:
                problems.append("%s: the link %s names no heading of %s" %
                                (where, target, os.path.relpath(resolved, root)))


def check(root):
    problems = []
    for document in documents(root):
        check_document(root, document, problems)
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print("%d documents: every program and shell block has its marker, every link resolves"
          % len(documents(root)))


if __name__ == "__main__":
    main()
