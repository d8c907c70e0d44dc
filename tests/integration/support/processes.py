"""Ending a process that a script started, by its own id."""

import subprocess


def end_process(process, signal_number, timeout=5):
    """Sends `signal_number` to `process` while it runs and waits for its
    end; SIGKILL when it has not ended within `timeout` seconds."""
    if process.poll() is None:
        process.send_signal(signal_number)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
