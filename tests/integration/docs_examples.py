"""What the documentation promises holds:

- every --strict example of warblet-convert's man page does what the page
  says, run as written in examples/ with the built programs on PATH: an
  example followed by its output writes exactly that (exit 0), any other
  reports its approximations and writes nothing (exit 1); at least one of
  them succeeds;
- ./scripts/play builds all three programs, as the README says: run with a
  cmake on PATH that only records what it is asked to build (and a tune
  that names nothing, so that whatever player the tree holds says "No file
  specified" and ends);
- docs/command-line.md lists, in the table of each tool's own section,
  every option its --help shows, and the exit codes 0, 1 and 2."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, failures  # noqa: E402

SOURCE_DIR = os.environ["SOURCE_DIR"]
CONVERT = os.environ.get("WARBLET_CONVERT", "")
TIMEOUT_S = 60

def unescape(roff):
    for escape, text in ((r"\-", "-"), (r"\(aq", "'"), (r"\(dq", '"'),
                         (r"\e", "\\")):
        roff = roff.replace(escape, text)
    return roff


def example_blocks(page):
    """The text of every .EX/.EE block of the page's EXAMPLES section."""
    with open(page) as f:
        source = f.read()
    examples = source[source.index(".SH EXAMPLES"):]
    examples = examples[:examples.index("\n.SH ", 1)]
    return [unescape(block).strip("\n") for block in
            re.findall(r"^\.EX\n(.*?)^\.EE$", examples, re.S | re.M)]


def test_strict_examples():
    if not check(CONVERT != "", "WARBLET_CONVERT names no program"):
        return
    blocks = example_blocks(os.path.join(SOURCE_DIR, "data", "man",
                                         "warblet-convert.1.in"))
    env = dict(os.environ)
    env["PATH"] = os.path.dirname(CONVERT) + os.pathsep + env["PATH"]
    succeeded = 0
    for index, block in enumerate(blocks):
        if "warblet-convert --strict" not in block:
            continue
        following = blocks[index + 1] if index + 1 < len(blocks) else ""
        output = following if "warblet-convert" not in following and \
            following else None
        done = subprocess.run(["sh", "-c", block], capture_output=True,
                              cwd=os.path.join(SOURCE_DIR, "examples"),
                              env=env, timeout=TIMEOUT_S)
        if output is not None:
            succeeded += 1
            check(done.returncode == 0 and
                  done.stdout.decode() == output + "\n",
                  "%r: exit %d, %r, the page says %r" % (
                      block, done.returncode, done.stdout, output))
        else:
            check(done.returncode == 1 and done.stdout == b"" and
                  done.stderr.endswith(b"--strict: nothing written\n"),
                  "%r: exit %d, %r" % (block, done.returncode, done.stderr))
    check(succeeded > 0, "no --strict example of warblet-convert(1) "
          "writes anything")


def test_play_builds_every_program():
    with tempfile.TemporaryDirectory() as stubs:
        log = os.path.join(stubs, "cmake.log")
        cmake = os.path.join(stubs, "cmake")
        with open(cmake, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % log)
        os.chmod(cmake, 0o755)
        env = dict(os.environ)
        env["PATH"] = stubs + os.pathsep + env["PATH"]
        env["SDL_AUDIODRIVER"] = "dummy"
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "play"),
                        os.path.join(stubs, "no-such-tune.txt")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, env=env, timeout=TIMEOUT_S)
        with open(log) as f:
            builds = [line.split() for line in f if "--build" in line]
        targets = set()
        for words in builds:
            if "--target" in words:
                targets.update(words[words.index("--target") + 1:])
            else:  # every target
                targets.update(["warblet", "warblet-wav", "warblet-convert"])
        check(builds and {"warblet", "warblet-wav",
                          "warblet-convert"} <= targets,
              "scripts/play builds %r" % builds)


def test_command_line_doc():
    with open(os.path.join(SOURCE_DIR, "docs", "command-line.md")) as f:
        doc = f.read()
    for name, program in (("warblet-wav", os.environ.get("WARBLET_WAV", "")),
                          ("warblet-convert", CONVERT)):
        if not check(program != "", "no %s to ask" % name):
            continue
        start = doc.find("\n## %s\n" % name)
        if not check(start >= 0, "docs/command-line.md has no ## %s" % name):
            continue
        end = doc.find("\n## ", start + 1)
        section = doc[start:end if end >= 0 else len(doc)]
        shown = subprocess.run([program, "--help"], capture_output=True,
                               timeout=TIMEOUT_S).stdout.decode()
        options = set(re.findall(r"^ +(?:(-[a-z]), )?(--[a-z-]+)", shown,
                                 re.M))
        check(len(options) >= 8, "%s --help lists %d options" % (
            name, len(options)))
        # The first cell of a row of the section's table of options.
        listed = [line.split("|")[1] for line in section.splitlines()
                  if line.startswith("| `")]
        for short, long in options:
            for option in filter(None, (short, long)):
                check(any(re.search(r"`%s\b" % re.escape(option), cell)
                          for cell in listed),
                      "docs/command-line.md's table does not list %s %s" % (
                          name, option))
        for code in ("0", "1", "2"):
            check("\n| %s |" % code in section,
                  "docs/command-line.md gives no exit code %s for %s" % (
                      code, name))


def main():
    test_command_line_doc()
    test_strict_examples()
    test_play_builds_every_program()
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()
