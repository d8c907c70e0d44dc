"""Standard streams that cannot take what the programs write, each with its
defined outcome:

- the player with standard output closed, standard error or input closed,
  a pipe whose reader has gone (SIGPIPE must not end the run) and /dev/full:
  a failed write is neither reported nor retried, the tune still plays (the
  run lasts the sound, the slack and the final pause), exit code 0, and the
  tune file is never written, whatever descriptor it gets;
- warblet-wav with "-" as OUT on the same streams: exit code 1 and a
  message (or the end by SIGPIPE that any filter meets when its reader has
  gone); with its messages' stream closed, still the whole image.
"""

import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import (PAUSE_S, WARBLET, WARBLET_WAV, audio_env, check,  # noqa
                     finish, run)

# Two whole notes at tempo 240: 2000 ms, 88200 frames.
TUNE = b"TEMPO=240 1C2 1E2"
SOUND_S = 2.0
SLACK_S = 0.256
TIMEOUT_S = 60


def closing(*descriptors):
    """A shell that closes the descriptors, then runs the program."""
    redirections = " ".join("%d>&-" % fd for fd in descriptors)
    return ["sh", "-c", 'exec %s "$@"' % redirections, "sh"]


def broken_pipe():
    """The writing end of a pipe whose reader has gone."""
    reader, writer = os.pipe()
    os.close(reader)
    return writer


def snapshot(path):
    with open(path, "rb") as f:
        return f.read(), os.stat(path).st_mtime_ns


def test_player(directory, name, stdout=None, shell=()):
    tune = os.path.join(directory, name + ".txt")
    with open(tune, "wb") as f:
        f.write(TUNE)
    before = snapshot(tune)
    outcome = run([*shell, WARBLET, tune], stdout=stdout,
                  env=audio_env("dummy"), timeout=TIMEOUT_S)
    check(outcome.returncode == 0, "%s: %s" % (name, outcome.describe()))
    least = SOUND_S + SLACK_S + PAUSE_S
    check(outcome.seconds >= least, "%s: over after %.2f s, before the "
          "sound, the slack and the pause (%.2f s)" % (
              name, outcome.seconds, least))
    check(snapshot(tune) == before, "%s: the tune file was written" % name)
    return outcome


def test_wav(directory, name, stdout=None, shell=(), status=(1,)):
    tune = os.path.join(directory, name + ".txt")
    with open(tune, "wb") as f:
        f.write(TUNE)
    before = snapshot(tune)
    outcome = run([*shell, WARBLET_WAV, tune, "-"], stdout=stdout,
                  timeout=TIMEOUT_S)
    check(outcome.returncode in status, "warblet-wav %s: %s" % (
        name, outcome.describe()))
    if outcome.returncode == 1 and "2>&-" not in " ".join(shell):
        check("cannot write standard output" in outcome.stderr,
              "warblet-wav %s: %r" % (name, outcome.stderr))
    if outcome.returncode == 0:
        check(len(outcome.stdout) == 44 + 88201, "warblet-wav %s: an image "
              "of %d bytes" % (name, len(outcome.stdout)))
    check(snapshot(tune) == before, "warblet-wav %s: the tune file was "
          "written" % name)
    return outcome


def main():
    check(os.path.exists(WARBLET_WAV), "WARBLET_WAV names no program")
    full = open("/dev/full", "wb")
    pipes = [broken_pipe(), broken_pipe()]
    with tempfile.TemporaryDirectory() as directory:
        # A filter whose reader has gone may end by SIGPIPE, as any does.
        cases = [
            (test_player, "stdout-closed", None, closing(1), None),
            (test_player, "stdin-stdout-stderr-closed", None,
             closing(0, 1, 2), None),
            (test_player, "reader-gone", pipes[0], (), None),
            (test_player, "dev-full", full, (), None),
            (test_wav, "wav-stdout-closed", None, closing(1), (1,)),
            (test_wav, "wav-reader-gone", pipes[1], (), (1, -13)),
            (test_wav, "wav-dev-full", full, (), (1,)),
            (test_wav, "wav-stderr-closed", subprocess.PIPE, closing(2),
             (0,)),
        ]
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            futures = []
            for test, name, stdout, shell, status in cases:
                extra = {} if status is None else {"status": status}
                futures.append(pool.submit(test, directory, name, stdout,
                                           shell, **extra))
            for future in futures:
                future.result()

    full.close()
    for fd in pipes:
        os.close(fd)
    finish()


if __name__ == "__main__":
    main()
