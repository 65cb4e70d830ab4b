#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the one block of a language in a Markdown page whose marker names
a given test, so that the build compiles the page's program as it is shown:

    /usr/bin/python3 extract_block.py PAGE LANGUAGE TEST OUTPUT

Exits 1 when the page has no such block, or more than one. OUTPUT is left
alone when it already holds the block, so that nothing is rebuilt for
nothing."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    page, language, test, output = sys.argv[1:]
    found = check_docs.blocks_for(check_docs.read(page), language, test)
    if len(found) != 1:
        sys.exit("%s: %d %s blocks whose marker names %s, not one" %
                 (page, len(found), language, test))
    if os.path.isfile(output) and check_docs.read(output) == found[0]:
        return
    with open(output, "w", encoding="utf-8") as f:
        f.write(found[0])


if __name__ == "__main__":
    main()
