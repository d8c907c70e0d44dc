"""warblet.exe under wine on a pseudo-terminal, which wine's console turns
into terminal sequences: the title and the colours arrive as OSC 0 and SGR
sequences, a token holding ESC stays inert, and the console's attribute and
title are put back at the end, as the shell that started the program had
them (the test helper sets them first and writes after the program ends).
Ctrl+C (SIGINT to the process group, as a terminal sends it) ends the run at
once, the title put back."""

import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import (HELPER, WARBLET, Checks, sound_free_env,
                           windows_path, wine_command)

TUNE = b"TEMPO=120 4C2 4H \x1b]0;pwned\x07 8D2"
SHELL_ATTRIBUTE = "0x1e"  # yellow on blue
SHELL_TITLE = "Shell title"
# What the run shows in a colour of its own, and the SGR sequence of it.
COLOURS = ((b"\x1b[90m", b"@ https://ferrovane.example", "dark grey"),
           (b"\x1b[92m", b" OK", "light green"),
           (b"\x1b[31m", b"  !Wrong note '4H'", "dark red"),
           (b"\x1b[91m", b" FAIL", "light red"))


def hex_units(text):
    return "".join("%04x" % unit for unit in
                   memoryview(text.encode("utf-16-le")).cast("H"))


def run_on_terminal(command, interrupt_after=None, limit=30, conventions=None):
    """Runs `command` in a session of its own on a new pseudo-terminal, with
    the environment variables `conventions` set; returns its exit code,
    everything it wrote, and how long it took to end after SIGINT was sent
    to it (once `interrupt_after` had arrived)."""
    master, slave = pty.openpty()
    env = sound_free_env()
    env.pop("NO_COLOR", None)
    env.update(conventions or {})
    process = subprocess.Popen(command, stdin=slave, stdout=slave,
                               stderr=slave, env=env,
                               start_new_session=True)
    os.close(slave)
    output = b""
    interrupted_at = None
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        if (interrupt_after is not None and interrupted_at is None and
                interrupt_after in output):
            interrupted_at = time.monotonic()
            os.killpg(process.pid, signal.SIGINT)
        if not ready and process.poll() is not None:
            break
    try:
        code = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
    ended_at = time.monotonic()
    os.close(master)
    return code, output, (ended_at - interrupted_at
                          if interrupted_at is not None else None)


def main():
    checks = Checks()
    with tempfile.TemporaryDirectory() as tmp:
        tune = os.path.join(tmp, "esc.txt")
        with open(tune, "wb") as file:
            file.write(TUNE)
        line = '"%s" "%s"' % (windows_path(WARBLET), windows_path(tune))
        code, output, _ = run_on_terminal(wine_command(
            HELPER, "console", SHELL_ATTRIBUTE, SHELL_TITLE, hex_units(line)))
        checks.check(code == 0, "exit code %s" % code)
        checks.check(b"\x1b]0;Warblet by Ferrovane\x07" in output,
                     "no title in %r" % output)
        for sgr, text, what in COLOURS:
            checks.check(sgr + text in output,
                         "%r not in %s in %r" % (text, what, output))
        checks.check(b"  !Wrong note '^[]0;pwned^G'" in output,
                     "the ESC token is not shown inert in %r" % output)
        checks.check(b"\x1b]0;pwned" not in output,
                     "the token drove the terminal: %r" % output)
        done = output.find(b"Done")
        after = output.find(b"after")
        checks.check(0 <= done < after, "no Done, then after, in %r" % output)
        if 0 <= done < after:
            ending = output[done:after]
            checks.check(ending.rfind(b"\x1b]0;") >= 0 and
                         ending[ending.rfind(b"\x1b]0;"):].startswith(
                             b"\x1b]0;" + SHELL_TITLE.encode() + b"\x07"),
                         "the title was not put back: %r" % ending)
            # Wine writes an attribute's colours as one SGR each.
            checks.check(ending.endswith(b"\x1b[93m\x1b[44m") or
                         ending.endswith(b"\x1b[93;44m"),
                         "the attribute was not put back: %r" % ending)

        # NO_COLOR: the same text in the shell's own attribute, which the
        # console was left in (wine writes it as bright yellow on blue); the
        # title still changes.
        code, output, _ = run_on_terminal(wine_command(
            HELPER, "console", SHELL_ATTRIBUTE, SHELL_TITLE, hex_units(line)),
            conventions={"NO_COLOR": "1"})
        checks.check(code == 0, "NO_COLOR: exit code %s" % code)
        checks.check(b"\x1b]0;Warblet by Ferrovane\x07" in output,
                     "NO_COLOR: no title in %r" % output)
        for sgr, text, what in COLOURS:
            checks.check(text in output and sgr not in output,
                         "NO_COLOR: %r not shown, or %s shown, in %r" %
                         (text, what, output))

        code, output, took = run_on_terminal(
            wine_command(WARBLET, windows_path(tune)), interrupt_after=b"Done")
        if checks.check(took is not None, "no Done to interrupt: %r" % output):
            checks.check(took < 1.0, "Ctrl+C took %.2f s to end the run" % took)
            # The title wine's console had before: none.
            checks.check(b"\x1b]0;\x07" in output[output.find(b"Done"):],
                         "the title was not put back after Ctrl+C: %r" %
                         output[-80:])
    checks.exit()


if __name__ == "__main__":
    main()
