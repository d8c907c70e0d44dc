"""The documents hold together: every relative link in README.md,
CONTRIBUTING.md and docs/*.md names a file that exists (an anchor after
'#' is not checked), and the README links every document in docs/, so that
each topic is reachable from it. Links inside code (fenced blocks, `spans`)
are code, not links; web addresses are not followed."""

import glob
import os
import re
import sys

SOURCE_DIR = os.environ["SOURCE_DIR"]
LINK = re.compile(r"!?\[[^\]]*\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"`[^`]*`")

failures = []


def links(path):
    """(line number, target) of every Markdown link outside code fences."""
    found = []
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                prose = CODE_SPAN.sub("", line)
                found += [(number, target) for target in LINK.findall(prose)]
    return found


def is_relative(target):
    return not re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I) and \
        not target.startswith("#")


def check_links(path):
    targets = set()
    for number, target in links(path):
        if not is_relative(target):
            continue
        file_part = target.split("#", 1)[0]
        resolved = os.path.normpath(os.path.join(os.path.dirname(path),
                                                 file_part))
        targets.add(resolved)
        if not os.path.exists(resolved):
            failures.append("%s:%d: '%s' names no file" % (
                os.path.relpath(path, SOURCE_DIR), number, target))
    return targets


def main():
    documents = [os.path.join(SOURCE_DIR, name)
                 for name in ("README.md", "CONTRIBUTING.md")]
    documents += sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))
    linked_from_readme = set()
    for document in documents:
        if not os.path.exists(document):
            failures.append("%s is missing" %
                            os.path.relpath(document, SOURCE_DIR))
            continue
        targets = check_links(document)
        if os.path.basename(document) == "README.md":
            linked_from_readme = targets
    for document in documents[2:]:
        if os.path.normpath(document) not in linked_from_readme:
            failures.append("README.md links no '%s'" %
                            os.path.relpath(document, SOURCE_DIR))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print("OK: %d documents, every relative link names a file" %
          len(documents))


main()
