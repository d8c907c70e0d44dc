"""warblet-wav.exe under wine writes the very bytes of the Linux warblet-wav:
for every example tune, every tune of the fuzz corpus and the Windows
tests' own, to a file, to standard output ("-") and from standard input
("-" as TUNE), with the same exit code and, where the run succeeds, the
same messages. A volume that fills up in the middle of the image fails the
run and leaves OUT as it was."""

import contextlib
import os
import resource
import shutil
import signal
import subprocess
import sys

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


def with_file_size_limit(limit):
    """A volume that fills up: writes past `limit` bytes of any file fail
    (EFBIG, which wine reports to the program as a failed WriteFile)."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def check_full_volume(checks, tmp):
    """A write that fails part of the way through the image: the run fails
    with the reason and OUT keeps its old bytes, with nothing left beside
    it."""
    folder = os.path.join(tmp, "full")
    os.mkdir(folder)
    tune = os.path.join(folder, "tune.txt")
    out = os.path.join(folder, "out.wav")
    with open(tune, "wb") as f:
        f.write(b"TEMPO=60 1C 1D 1E 1F")  # 16 s: a 705,644-byte image
    with open(out, "wb") as f:
        f.write(b"old image")
    run = subprocess.run(
        wine_command(WARBLET_WAV, windows_path(tune), windows_path(out)),
        capture_output=True, timeout=120,
        preexec_fn=with_file_size_limit(100000))
    checks.check(run.returncode == 1 and b"cannot write" in run.stderr,
                 "a full volume: exit %d, %r" % (run.returncode,
                                                  run.stderr[-300:]))
    with open(out, "rb") as f:
        checks.check(f.read() == b"old image", "a full volume changed OUT")
    checks.check(sorted(os.listdir(folder)) == ["out.wav", "tune.txt"],
                 "a full volume left %r" % sorted(os.listdir(folder)))


@contextlib.contextmanager
def scratch_folder():
    """A folder beside the programs for the images, emptied before and after
    the run: a run cut short (a test's timeout kills it) leaves its images
    to the next run of the same build, never to pile up in /tmp."""
    folder = os.path.join(os.path.dirname(os.path.abspath(WARBLET_WAV)),
                          "synth_wav.scratch")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# Tunes run at once: four programs each (a file and standard output, on
# Linux and under wine).
TUNES_AT_ONCE = 2


def image_paths(tmp, index):
    return (os.path.join(tmp, "%d-linux.wav" % index),
            os.path.join(tmp, "%d-windows.wav" % index))


def same_files(a, b):
    """Whether the files hold the same bytes, read a piece at a time."""
    with open(a, "rb") as first, open(b, "rb") as second:
        while True:
            piece = first.read(1 << 20)
            if piece != second.read(1 << 20):
                return False
            if not piece:
                return True


def compare_runs(checks, tmp, index, name, path, runs, compared):
    """One tune's four runs: the same exits, images and messages on both
    systems. Removes the tune's two images."""
    linux_file, windows_file, linux_pipe, windows_pipe = runs
    linux_out, windows_out = image_paths(tmp, index)
    checks.check(linux_file.returncode == windows_file.returncode,
                 "%s: exit %s on Linux, %s on Windows" % (
                     name, linux_file.returncode, windows_file.returncode))
    checks.check(linux_pipe.returncode == windows_pipe.returncode,
                 "%s to standard output: exit %s on Linux, %s on Windows" % (
                     name, linux_pipe.returncode, windows_pipe.returncode))
    if RANDOM_TEMPO in linux_file.error:
        checks.check(RANDOM_TEMPO in windows_file.error,
                     "%s: no random tempo on Windows" % name)
    elif linux_file.returncode == 0:
        checks.check(same_files(linux_out, windows_out),
                     "%s: the WAV files differ" % name)
        with open(linux_out, "rb") as image:
            if image.read(4) == b"RIFF":
                compared.append(name)
        # The messages name OUT and the tune each in its own system's form.
        linux_says = linux_file.error.replace(
            linux_out.encode(), b"OUT").replace(path.encode(), b"TUNE")
        windows_says = windows_file.error.replace(
            windows_path(windows_out).encode(), b"OUT").replace(
                windows_path(path).encode(), b"TUNE")
        checks.check(linux_says == windows_says,
                     "%s: messages %r on Linux, %r on Windows" % (
                         name, linux_says, windows_says))
    else:
        checks.check(not os.path.exists(windows_out),
                     "%s: a failed run wrote its OUT" % name)
    if RANDOM_TEMPO not in linux_file.error:
        checks.check(linux_pipe.output_length == windows_pipe.output_length
                     and linux_pipe.digest.digest() ==
                     windows_pipe.digest.digest(),
                     "%s: standard output differs" % name)
        if linux_pipe.head.startswith(b"RIFF"):
            compared.append(name)
    for image in (linux_out, windows_out):
        if os.path.exists(image):
            os.remove(image)


def main():
    checks = Checks()
    linux = linux_program("warblet-wav")
    if not checks.check(linux is not None,
                        "no Linux warblet-wav in WARBLET_LINUX_BUILD"):
        checks.exit()
    with scratch_folder() as tmp:
        cases = tunes(tmp)
        compared = []  # the names of the tunes whose images were compared
        # A few tunes at a time, each pair of images removed once compared:
        # some tunes of the corpus make images of 2 GB.
        for first in range(0, len(cases), TUNES_AT_ONCE):
            group = list(enumerate(cases))[first:first + TUNES_AT_ONCE]
            commands = []
            for index, (name, path) in group:
                linux_out, windows_out = image_paths(tmp, index)
                commands.append(([linux, path, linux_out], None))
                commands.append((wine_command(WARBLET_WAV, windows_path(path),
                                              windows_path(windows_out)),
                                 None))
                commands.append(([linux, path, "-"], None))
                commands.append((wine_command(WARBLET_WAV, windows_path(path),
                                              "-"), None))
            runs = run_all(commands, digest=True)
            for slot, (index, (name, path)) in enumerate(group):
                compare_runs(checks, tmp, index, name, path,
                             runs[4 * slot:4 * slot + 4], compared)
        # Every example tune of a fixed tempo, and most tunes of all, were
        # written once to a file and once to standard output, and compared:
        # a test that compared nothing would pass whatever the bytes.
        for name in os.listdir(os.path.join(SOURCE_DIR, "examples")):
            with open(os.path.join(SOURCE_DIR, "examples", name), "rb") as f:
                random_tempo = b"tempo=-" in f.read().lower()
            checks.check(random_tempo or compared.count(name) == 2,
                         "%s: compared %d times" % (name,
                                                    compared.count(name)))
        checks.check(len(compared) > len(cases),
                     "only %d images of %d tunes compared" % (
                         len(compared), len(cases)))

        # The tune from standard input, of each form of text.
        for name in ("overview.txt", "utf16.txt", "single-byte.txt"):
            path = os.path.join(tmp, name)
            linux_run, windows_run = run_all(
                [([linux, "-", "-"], None, path),
                 (wine_command(WARBLET_WAV, "-", "-"), None, path)])
            checks.check(linux_run.returncode == 0,
                         "%s from standard input: exit %s on Linux" % (
                             name, linux_run.returncode))
            checks.check(windows_run.returncode == 0 and
                         windows_run.output == linux_run.output and
                         linux_run.output.startswith(b"RIFF"),
                         "%s from standard input: exit %s, %d bytes against "
                         "Linux's %d" % (name, windows_run.returncode,
                                         len(windows_run.output),
                                         len(linux_run.output)))
        check_full_volume(checks, tmp)
    checks.exit()


if __name__ == "__main__":
    main()
