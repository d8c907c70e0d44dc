"""What the end-to-end scripts share: checks that collect their failures
instead of stopping at the first, a bounded run of a built program, whole-
file reads and writes, and the ending that turns the failures into the exit
code ctest reads."""

import subprocess
import sys

TIMEOUT_S = 60

failures = []


def check(condition, what):
    """Records `what` as a failure unless `condition` holds; returns it."""
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr, flush=True)
    return condition


def run(program, *arguments, stdin=b"", timeout=TIMEOUT_S):
    """Runs `program` to its end (at most `timeout` seconds): its exit code,
    standard output as bytes and standard error as text."""
    result = subprocess.run([program, *arguments], input=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout)
    return result.returncode, result.stdout, result.stderr.decode("utf-8")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def finish(passed="OK"):
    """Ends the script: exit 1 with the count when a check failed, else
    prints `passed` and exits 0."""
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print(passed)
    sys.exit(0)
