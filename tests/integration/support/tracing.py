"""Running a program under strace, to time its own writes: the command, and
the environment that a traced run needs."""

import os


def traced_command(log, command):
    """`command` under strace, each write of it and its children logged
    with its time (and no signal) to `log`."""
    return ["strace", "-f", "-ttt", "-e", "trace=write", "-e", "signal=none",
            "-s", "0", "-o", log] + command


def traced_environment(env=None):
    """`env` (this process's by default) for a run under strace: a
    sanitizer's leak check at the end needs ptrace itself, which strace
    holds, so it is left out of that one run."""
    env = dict(os.environ if env is None else env)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env
