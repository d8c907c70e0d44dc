"""warblet-wav.exe under wine writes the very bytes of the Linux warblet-wav:
for every example tune, every tune of the fuzz corpus and the Windows
tests' own, to a file, to standard output ("-") and from standard input
("-" as TUNE), with the same exit code and, where the run succeeds, the
same messages."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import (SOURCE_DIR, TEST_TUNES, WARBLET_WAV, Checks,
                           linux_program, run_all, windows_path, wine_command)

# A negative tempo is replaced by a random one: the bytes differ by design.
RANDOM_TEMPO = b"Random tempo: "


def tunes(tmp):
    found = []
    for folder in (os.path.join(SOURCE_DIR, "examples"),
                   os.path.join(SOURCE_DIR, "fuzz", "corpus", "tune_bytes")):
        for name in sorted(os.listdir(folder)):
            found.append((name, os.path.join(folder, name)))
    for name, data in TEST_TUNES.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as tune:
            tune.write(data)
        found.append((name, path))
    return found


def main():
    checks = Checks()
    linux = linux_program("warblet-wav")
    if not checks.check(linux is not None,
                        "no Linux warblet-wav in WARBLET_LINUX_BUILD"):
        checks.exit()
    with tempfile.TemporaryDirectory() as tmp:
        cases = tunes(tmp)
        commands = []
        for index, (name, path) in enumerate(cases):
            linux_out = os.path.join(tmp, "%d-linux.wav" % index)
            windows_out = os.path.join(tmp, "%d-windows.wav" % index)
            commands.append(([linux, path, linux_out], None))
            commands.append((wine_command(WARBLET_WAV, windows_path(path),
                                          windows_path(windows_out)), None))
            commands.append(([linux, path, "-"], None))
            commands.append((wine_command(WARBLET_WAV, windows_path(path),
                                          "-"), None))
        runs = run_all(commands)
        for index, (name, path) in enumerate(cases):
            linux_file, windows_file, linux_pipe, windows_pipe = \
                runs[4 * index:4 * index + 4]
            checks.check(linux_file.returncode == windows_file.returncode,
                         "%s: exit %s on Linux, %s on Windows" % (
                             name, linux_file.returncode,
                             windows_file.returncode))
            checks.check(linux_pipe.returncode == windows_pipe.returncode,
                         "%s to standard output: exit %s on Linux, %s on "
                         "Windows" % (name, linux_pipe.returncode,
                                      windows_pipe.returncode))
            if RANDOM_TEMPO in linux_file.error:
                checks.check(RANDOM_TEMPO in windows_file.error,
                             "%s: no random tempo on Windows" % name)
                continue
            linux_out = os.path.join(tmp, "%d-linux.wav" % index)
            windows_out = os.path.join(tmp, "%d-windows.wav" % index)
            if linux_file.returncode == 0:
                with open(linux_out, "rb") as a, open(windows_out, "rb") as b:
                    checks.check(a.read() == b.read(),
                                 "%s: the WAV files differ" % name)
                linux_says = linux_file.error.replace(
                    linux_out.encode(), b"OUT")
                windows_says = windows_file.error.replace(
                    windows_path(windows_out).encode(), b"OUT")
                checks.check(linux_says == windows_says,
                             "%s: messages %r on Linux, %r on Windows" % (
                                 name, linux_says, windows_says))
            else:
                checks.check(not os.path.exists(windows_out),
                             "%s: a failed run wrote its OUT" % name)
            checks.check(linux_pipe.output == windows_pipe.output,
                         "%s: standard output differs" % name)

        # The tune from standard input, of each form of text, where the
        # Linux program reads one.
        for name in ("overview.txt", "utf16.txt", "single-byte.txt"):
            path = os.path.join(tmp, name)
            linux_run, windows_run = run_all(
                [([linux, "-", "-"], None, path),
                 (wine_command(WARBLET_WAV, "-", "-"), None, path)])
            if linux_run.returncode != 0:
                continue
            checks.check(windows_run.returncode == 0 and
                         windows_run.output == linux_run.output and
                         linux_run.output.startswith(b"RIFF"),
                         "%s from standard input: exit %s, %d bytes against "
                         "Linux's %d" % (name, windows_run.returncode,
                                         len(windows_run.output),
                                         len(linux_run.output)))
    checks.exit()
    with tempfile.TemporaryDirectory() as tmp:
        cases = tunes(tmp)
        commands = []
        for index, (name, path) in enumerate(cases):
            linux_out = os.path.join(tmp, "%d-linux.wav" % index)
            windows_out = os.path.join(tmp, "%d-windows.wav" % index)
            commands.append(([linux, path, linux_out], None))
            commands.append((wine_command(WARBLET_WAV, windows_path(path),
                                          windows_path(windows_out)), None))
            commands.append(([linux, path, "-"], None))
            commands.append((wine_command(WARBLET_WAV, windows_path(path),
                                          "-"), None))
        runs = run_all(commands)
        for index, (name, path) in enumerate(cases):
            linux_file, windows_file, linux_pipe, windows_pipe = \
                runs[4 * index:4 * index + 4]
            checks.check(linux_file.returncode == windows_file.returncode,
                         "%s: exit %s on Linux, %s on Windows" % (
                             name, linux_file.returncode,
                             windows_file.returncode))
            checks.check(linux_pipe.returncode == windows_pipe.returncode,
                         "%s to standard output: exit %s on Linux, %s on "
                         "Windows" % (name, linux_pipe.returncode,
                                      windows_pipe.returncode))
            if RANDOM_TEMPO in linux_file.error:
                checks.check(RANDOM_TEMPO in windows_file.error,
                             "%s: no random tempo on Windows" % name)
                continue
            linux_out = os.path.join(tmp, "%d-linux.wav" % index)
            windows_out = os.path.join(tmp, "%d-windows.wav" % index)
            if linux_file.returncode == 0:
                with open(linux_out, "rb") as a, open(windows_out, "rb") as b:
                    checks.check(a.read() == b.read(),
                                 "%s: the WAV files differ" % name)
                linux_says = linux_file.error.replace(
                    linux_out.encode(), b"OUT")
                windows_says = windows_file.error.replace(
                    windows_path(windows_out).encode(), b"OUT")
                checks.check(linux_says == windows_says,
                             "%s: messages %r on Linux, %r on Windows" % (
                                 name, linux_says, windows_says))
            else:
                checks.check(not os.path.exists(windows_out),
                             "%s: a failed run wrote its OUT" % name)
            checks.check(linux_pipe.output == windows_pipe.output,
                         "%s: standard output differs" % name)

        # The tune from standard input.
        overview = os.path.join(tmp, "overview.txt")
        with open(overview, "rb") as tune:
            from_stdin = run_all([(wine_command(WARBLET_WAV, "-", "-"), None)],
                                 stdin_path=overview)[0]
        checks.check(from_stdin.returncode == 0 and
                     from_stdin.output == runs[0 + 2].output
                     if cases[0][0] == "overview.txt" else True, "")
    checks.exit()


if __name__ == "__main__":
    main()
