"""warblet.exe under wine with its output in a pipe: the exact UTF-16 LE
bytes of the command-line table (each command line given exactly, through
the test helper), the same bytes as the Linux program for every example
and test tune (no sound server for either, so both end in "Init sound ..
FAIL"), exit code 0, a quick FAIL without a sound server, and the pause of
more than 2000 ms after Done."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import (BANNER, END, HELPER, SOURCE_DIR, TEST_TUNES,
                           WARBLET, Checks,
                           exact_command, linux_program, run_all,
                           sound_free_env, utf16, windows_path, wine_command)

NO_FILE = BANNER + "No file specified\r\n" + END

TUNES = TEST_TUNES


def main():
    checks = Checks()
    linux = linux_program("warblet")
    checks.check(linux is not None,
                 "no Linux warblet in WARBLET_LINUX_BUILD to compare with")
    env = sound_free_env()
    linux_env = dict(os.environ, SDL_AUDIODRIVER="warblet-no-such-driver")
    exe = windows_path(WARBLET)
    quoted = '"%s"' % exe

    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        def win(name):
            return windows_path(path(name))

        for name, data in TUNES.items():
            with open(path(name), "wb") as tune:
                tune.write(data)
        with open(path("my tune.txt"), "wb") as tune:
            tune.write(TUNES["overview.txt"])
        with open(path("empty.txt"), "wb"):
            pass
        os.mkdir(path("tunes"))

        holder = subprocess.Popen(
            wine_command(HELPER, "hold", win("overview.txt")),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        checks.check(holder.stdout.readline().rstrip() == b"held",
                     "the helper could not hold overview.txt")

        # (what, command line, expected text or None, Linux argv or None)
        cases = [
            ("no argument", quoted, NO_FILE, None),
            ("empty argument", quoted + ' ""', NO_FILE, None),
            ("only spaces", quoted + "    ", NO_FILE, None),
            ("no space after the name", quoted + '""', NO_FILE, None),
            ("spaces in quotes", quoted + ' "%s"' % win("my tune.txt"),
             None, [path("my tune.txt")]),
            ("spaces without quotes", quoted + " " + win("my tune.txt"),
             NO_FILE, None),
            ("a closing quote ends the argument",
             quoted + ' "%s"junk' % win("no-tempo.txt"), None,
             [path("no-tempo.txt")]),
            ("further arguments change nothing",
             quoted + " %s %s" % (win("missing.txt"), win("no-tempo.txt")),
             NO_FILE, None),
            ("a missing file", quoted + " " + win("missing.txt"), NO_FILE,
             None),
            ("a directory", quoted + " " + win("tunes"), NO_FILE, None),
            ("a directory and separators",
             quoted + " " + win("tunes") + "\\/", NO_FILE, None),
            ("the root", quoted + " Z:\\", NO_FILE, None),
            ("a file of 0 bytes", quoted + " " + win("empty.txt"), NO_FILE,
             None),
            ("wildcards are no file", quoted + " " + win("*.txt"), NO_FILE,
             None),
            ("wildcards are no file (?)", quoted + " " + win("overview.tx?"),
             NO_FILE, None),
            ("a file another process holds open",
             quoted + " " + win("overview.txt"),
             BANNER + 'Open file "overview.txt" .. FAIL\r\n' + END, None),
        ]
        for name in TUNES:
            if name != "overview.txt":
                cases.append(("tune " + name, quoted + " " + win(name), None,
                              [path(name)]))
        examples = os.path.join(SOURCE_DIR, "examples")
        for name in sorted(os.listdir(examples)):
            tune = os.path.join(examples, name)
            cases.append(("example " + name,
                          quoted + " " + windows_path(tune), None, [tune]))

        windows_runs = run_all([(exact_command(line), env)
                                for _, line, _, _ in cases])
        # The Linux program reads copies of its own, which no lingering
        # handle of a Windows run can hold.
        copies = os.path.join(tmp, "linux")
        shutil.copytree(tmp, copies, ignore=shutil.ignore_patterns("linux"))

        def copy_of(argument):
            return (os.path.join(copies, os.path.relpath(argument, tmp))
                    if argument.startswith(tmp + os.sep) else argument)

        linux_runs = run_all([([linux] + [copy_of(a) for a in linux_args],
                               linux_env)
                              for _, _, expected, linux_args in cases
                              if expected is None and linux is not None])
        runs = []
        for (what, _, expected, _), windows_run in zip(cases, windows_runs):
            linux_run = None
            if expected is None and linux is not None:
                linux_run = linux_runs.pop(0)
            runs.append((what, expected, windows_run, linux_run))

        for what, expected, windows_run, linux_run in runs:
            checks.check(windows_run.returncode == 0,
                         "%s: exit code %s" % (what, windows_run.returncode))
            output = windows_run.output
            if expected is not None:
                checks.check(output == utf16(expected),
                             "%s: %r" % (what, output.decode("utf-16-le",
                                                            "replace")))
            elif linux_run is not None:
                checks.check(output == linux_run.output,
                             "%s: %r differs from Linux's %r" % (
                                 what, output.decode("utf-16-le", "replace"),
                                 linux_run.output.decode("utf-16-le",
                                                         "replace")))
            done = windows_run.arrival(utf16(END))
            if checks.check(done is not None, "%s: no Done" % what):
                pause = windows_run.ended_at - done
                checks.check(2.0 < pause < 4.0,
                             "%s: %.2f s after Done" % (what, pause))
            init = windows_run.arrival(utf16("Init sound .."))
            if init is not None:
                failed = windows_run.arrival(utf16("Init sound .. FAIL"))
                checks.check(failed is not None and failed - init < 2.0,
                             "%s: Init sound did not fail quickly" % what)
            checks.check(b"ALSA" not in windows_run.error,
                         "%s: %r on standard error" % (what,
                                                       windows_run.error))

        holder.stdin.close()
        holder.wait(timeout=30)

    checks.check(any("Processing data .. FAIL" in
                     r[2].output.decode("utf-16-le", "replace")
                     for r in runs), "no run refused a tune as too long")
    checks.exit()


if __name__ == "__main__":
    main()
