"""warblet-convert --check and warblet-wav's wrong notes, as an editor or
`make` reads them: every line is FILE:LINE:COLUMN: error|warning: ..., the
place is where the token stands in the file as an editor counts lines and
columns (found here by Python's own reading of the file, not the program's),
warblet-wav names the same places, nothing is written, and the exit code is
1 exactly when a tune has an error."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, finish, write  # noqa: E402

WARBLET_WAV = os.environ["WARBLET_WAV"]
WARBLET_CONVERT = os.environ["WARBLET_CONVERT"]
TIMEOUT_S = 60
DIAGNOSTIC = re.compile(
    r"^(?P<file>[^:]+):(?P<line>\d+):(?P<column>\d+): "
    r"(?P<severity>error|warning): (?P<message>.*)$")

TUNES = {
    # Line ends of every kind, tabs, a wrong token that also stands in the
    # tempo header, and one after a run of blanks.
    "wrong.txt": (b"TEMPO=120 O\r\n\t4C2 O 8D2\n\n   9Q 4E\r4H2", True),
    "good.txt": (b"TEMPO=140\n4C2 8D2 8E2\n", False),
    "dotted.rtttl": (b"tune:d=4,o=5,b=63:c.,e,8g.", False),
}


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=TIMEOUT_S)


def token_at(path, line, column):
    """The blank-free text at LINE:COLUMN of the file, lines as an editor
    splits them."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").splitlines()
    text = lines[line - 1][column - 1:]
    return re.split(r"[ \t]", text)[0]


def places(stderr, kind):
    found = []
    for line in stderr.decode("utf-8").splitlines():
        match = DIAGNOSTIC.match(line)
        if match and kind in match.group("message"):
            found.append((match.group("file"), int(match.group("line")),
                          int(match.group("column")), match.group("message")))
    return found


def main():
    with tempfile.TemporaryDirectory() as work:
        for name, (data, _) in TUNES.items():
            write(os.path.join(work, name), data)
        before = sorted(os.listdir(work))
        for name, (data, has_error) in TUNES.items():
            done = run([WARBLET_CONVERT, "--check", name], work)
            check(done.returncode == (1 if has_error else 0),
                  "--check %s: exit %d" % (name, done.returncode))
            check(done.stdout == b"", "--check %s wrote %r" % (
                name, done.stdout))
            for line in done.stderr.decode("utf-8").splitlines():
                match = DIAGNOSTIC.match(line)
                if not check(match is not None and
                             match.group("file") == name,
                             "--check %s: %r is no compiler's line" % (
                                 name, line)):
                    continue
                quoted = re.search(r"'([^']*)'", match.group("message"))
                if quoted:
                    at = token_at(os.path.join(work, name),
                                  int(match.group("line")),
                                  int(match.group("column")))
                    check(at.startswith(quoted.group(1)),
                          "--check %s: %r points at %r" % (name, line, at))
        wrong = places(run([WARBLET_CONVERT, "--check", "wrong.txt"],
                           work).stderr, "wrong note")
        check([(line, column) for _, line, column, _ in wrong] ==
              [(1, 11), (2, 6), (4, 4), (5, 1)],
              "--check wrong.txt: places %r" % wrong)
        wav = run([WARBLET_WAV, "wrong.txt", "-"], work)
        check(wav.returncode == 0 and wav.stdout.startswith(b"RIFF"),
              "warblet-wav wrong.txt: exit %d" % wav.returncode)
        check([place[:3] for place in places(wav.stderr, "wrong note")] ==
              [place[:3] for place in wrong],
              "warblet-wav and --check place the wrong notes differently: "
              "%r" % wav.stderr)
        both = run([WARBLET_CONVERT, "--check", "good.txt", "wrong.txt",
                    "dotted.rtttl"], work)
        check(both.returncode == 1 and
              len(places(both.stderr, "")) == len(wrong) + 1,
              "--check of three: exit %d, %r" % (both.returncode,
                                                  both.stderr))
        check(sorted(os.listdir(work)) == before,
              "--check wrote files: %r" % os.listdir(work))
    finish()


if __name__ == "__main__":
    main()
