"""warblet-wav's OUT when it names something other than a regular file. A
device (/dev/null, /dev/stdout), a FIFO or a /dev/fd/N pipe is written into,
as any program that writes a file does, and is never replaced by a regular
file: run by root, a replacement of /dev/null would break the system. A
symbolic link stays a link; the file it names gets the image. A directory
is refused and stays as it was.

Nothing here touches the real /dev: each kind of file is made in a
temporary directory, or handed over as an open pipe."""

import os
import stat
import subprocess
import sys
import tempfile
import threading

# From tests/integration/ once its fault is mended; until then it waits in
# hardening_pending/, beside which the library lies.
for place in ("hardening_lib", os.path.join("..", "hardening_lib")):
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), place))
from hostile import WARBLET_WAV, check, finish  # noqa

TUNE = b"TEMPO=240 16C2"
TIMEOUT_S = 30


def convert(tune, out, **options):
    return subprocess.run([WARBLET_WAV, tune, out], capture_output=True,
                          timeout=TIMEOUT_S, **options)


def read_all(path, into):
    with open(path, "rb") as f:
        into.extend(f.read())


def main():
    with tempfile.TemporaryDirectory() as directory:
        def path(name):
            return os.path.join(directory, name)

        tune = path("tune.txt")
        with open(tune, "wb") as f:
            f.write(TUNE)
        plain = convert(tune, path("plain.wav"))
        check(plain.returncode == 0, "plain: %r" % plain.stderr)
        with open(path("plain.wav"), "rb") as f:
            image = f.read()

        # A FIFO with a reader: the reader gets the image, the FIFO stays.
        os.mkfifo(path("fifo"))
        received = bytearray()
        reader = threading.Thread(target=read_all, daemon=True,
                                  args=(path("fifo"), received))
        reader.start()
        into_fifo = convert(tune, path("fifo"))
        replaced = not stat.S_ISFIFO(os.lstat(path("fifo")).st_mode)
        check(not replaced, "fifo: replaced by a regular file")
        reader.join(1 if replaced else TIMEOUT_S)  # a lost reader waits on
        check(into_fifo.returncode == 0 and bytes(received) == image,
              "fifo: exit %d, %d bytes, %r" % (
                  into_fifo.returncode, len(received), into_fifo.stderr))

        # A pipe handed over as /dev/fd/N, as a shell's >(...) does.
        reading, writing = os.pipe()
        piped = bytearray()
        drain = threading.Thread(daemon=True, target=lambda: piped.extend(
            os.fdopen(reading, "rb").read()))
        drain.start()
        into_pipe = convert(tune, "/dev/fd/%d" % writing,
                            pass_fds=(writing,))
        os.close(writing)
        drain.join(TIMEOUT_S)
        check(into_pipe.returncode == 0 and bytes(piped) == image,
              "/dev/fd/N: exit %d, %d bytes, %r" % (
                  into_pipe.returncode, len(piped), into_pipe.stderr))

        # A symbolic link to a file: the link stays, its file is replaced.
        with open(path("target.wav"), "wb") as f:
            f.write(b"old")
        os.symlink("target.wav", path("link.wav"))
        linked = convert(tune, path("link.wav"))
        check(linked.returncode == 0, "link: %r" % linked.stderr)
        check(os.path.islink(path("link.wav")), "link: replaced by a file")
        with open(path("target.wav"), "rb") as f:
            check(f.read() == image, "link: its file did not get the image")

        # A directory is refused and left alone.
        os.mkdir(path("dir.wav"))
        into_dir = convert(tune, path("dir.wav"))
        check(into_dir.returncode == 1 and os.path.isdir(path("dir.wav")),
              "directory: exit %d" % into_dir.returncode)
        check(sorted(os.listdir(directory)) == sorted(
            ["tune.txt", "plain.wav", "fifo", "target.wav", "link.wav",
             "dir.wav"]), "leftovers: %r" % os.listdir(directory))
    finish()


if __name__ == "__main__":
    main()
