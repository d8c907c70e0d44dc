"""Reading tune files end to end: for files in each text form (UTF-16 LE with
and without a mark, UTF-8 with a mark, single-byte, a UTF-16 BE mark, UTF-32
marks), with CR LF line ends, tabs and NULs, the player reports "Read data ..
OK" and then exactly the tempo lines the file's header calls for, before
"Processing data ..". warblet-wav and warblet-convert read the same files and
say in one warning line where the reading drops much of the text. The output goes to a pipe, so it arrives as UTF-16 LE. Whether the audio
output works does not matter here; SDL's dummy driver keeps the runs quiet.
"""

import concurrent.futures
import os
import subprocess
import sys
import tempfile

WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ.get("WARBLET_WAV", "")
WARBLET_CONVERT = os.environ.get("WARBLET_CONVERT", "")
RUN_TIMEOUT_S = 60

NO_HEADER = ["  !File doesn't have tempo setting"]
NEGATIVE = ["  !Bullshit, tempo cannot be < 0", "  Random tempo has been set ..."]


def setting(tempo):
    return ["  Setting tempo to %d" % tempo]


def utf16le(text, mark=True):
    return (b"\xff\xfe" if mark else b"") + text.encode("utf-16-le")


HUNDRED_DIGITS = str(2**32 * 10**90 + 120)

# (file name, file bytes, expected tempo lines)
CASES = [
    ("utf16.txt", utf16le("TEMPO=120\r\n4C2 8D2\r\n"), setting(120)),
    ("utf16-spaced.txt", utf16le("tempo = $78\r\n\r\n16-\r\n"), setting(120)),
    ("utf16-negative.txt", utf16le("TeMpO=-5\r\n16-\r\n"), NEGATIVE),
    ("utf16-no-header.txt", utf16le("16- 16-\r\n"), NO_HEADER),
    ("utf16-no-mark.txt", utf16le("TEMPO=120\r\n16-\r\n", mark=False),
     NO_HEADER),  # read as single-byte text, which ends at the first 0 byte
    ("utf16-nul.txt", utf16le("TEMPO=77 16-\0TEMPO=1"), setting(77)),
    ("utf8.txt", b"\xef\xbb\xbftempo = 90\r\n16-", setting(90)),
    ("utf8-long.txt", b"\xef\xbb\xbfTEMPO=" + HUNDRED_DIGITS.encode() +
     b" 16-", setting(120)),
    ("single-byte.txt", b"TEMPO=60\t\xe9 16-\r\n", setting(60)),
    ("wrapped.txt", b"TEMPO=3000000000 16-", NEGATIVE),
    ("header-only.txt", b"TEMPO=120", NO_HEADER),
    ("utf16be.txt", b"\xfe\xff" + "TEMPO=120 16-".encode("utf-16-be"),
     NO_HEADER),
    ("blank.txt", b" \t\r\n", NO_HEADER),
    ("utf32be.txt", b"\x00\x00\xfe\xff" + "TEMPO=120 16-".encode("utf-32-be"),
     NO_HEADER),
    ("utf32le.txt", b"\xff\xfe\x00\x00" + "TEMPO=120 16-".encode("utf-32-le"),
     NO_HEADER),  # FF FE is UTF-16's mark, and the unit after it a NUL
    ("nul.txt", b"TEMPO=90 16-\0 8C", setting(90)),
]

# What warblet-wav says of the texts its reading drops much of (the player
# says nothing of them); every other case gets no such line.
SINGLE_BYTE = ", read as single-byte text: "
WAV_WARNINGS = {
    "utf16-no-mark.txt": "UTF-16 little-endian without a byte-order mark" +
    SINGLE_BYTE + "a NUL ends the text at byte 2 of 32",
    "utf16-nul.txt": "a NUL ends the text at byte 28 of 42",
    "utf16be.txt": "UTF-16 big-endian by its byte-order mark" + SINGLE_BYTE +
    "a NUL ends the text at byte 3 of 28",
    "utf32be.txt": "UTF-32 big-endian by its byte-order mark" + SINGLE_BYTE +
    "a NUL ends the text at byte 5 of 56",
    "utf32le.txt": "UTF-32 little-endian by its byte-order mark, read as "
    "UTF-16 little-endian: a NUL ends the text at byte 4 of 56",
    "nul.txt": "a NUL ends the text at byte 13 of 16",
}


def run_player(path):
    env = dict(os.environ)
    env["SDL_AUDIODRIVER"] = "dummy"
    result = subprocess.run([WARBLET, path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env,
                            timeout=RUN_TIMEOUT_S)
    return result.returncode, result.stdout.decode("utf-16-le").split("\r\n")


def problems_with(name, lines, expected_tempo_lines):
    try:
        read = lines.index("Read data .. OK")
    except ValueError:
        return ["%s: no 'Read data .. OK' line in %r" % (name, lines)]
    found = []
    opened = 'Open file "%s" .. OK' % name
    if read == 0 or lines[read - 1] != opened:
        found.append("%s: expected %r before the read line" % (name, opened))
    after = lines[read + 1:]
    processing = next((i for i, line in enumerate(after)
                       if line.startswith("Processing data ..")), None)
    if processing is None:
        found.append("%s: no 'Processing data ..' line in %r" % (name, lines))
    elif after[:processing] != expected_tempo_lines:
        found.append("%s: tempo lines %r, expected %r"
                     % (name, after[:processing], expected_tempo_lines))
    return found


def tool_warnings(path, name):
    """warblet-wav and warblet-convert on the file by its name and through
    standard input: the one warning line on the reading that WAV_WARNINGS
    gives, or none (the warnings of wrong notes, at their places, are
    others)."""
    found = []
    want = WAV_WARNINGS.get(name)
    for program, tool in (("warblet-wav", WARBLET_WAV),
                          ("warblet-convert", WARBLET_CONVERT)):
        if not tool:
            continue
        for shown, argv, stdin in (('"%s"' % path, [tool, path, "-"], None),
                                   ("standard input", [tool, "-", "-"], path)):
            with open(stdin or os.devnull, "rb") as source:
                result = subprocess.run(argv, stdin=source,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE,
                                        timeout=RUN_TIMEOUT_S)
            said = [line for line in result.stderr.decode().splitlines()
                    if line.startswith(program + ": warning: ")]
            expected = ["%s: warning: %s: %s" % (program, shown, want)] \
                if want else []
            if said != expected:
                found.append("%s %s: warnings %r, expected %r" % (
                    program, " ".join(argv[1:]), said, expected))
    return found


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, data, _ in CASES:
            with open(os.path.join(work, name), "wb") as tune:
                tune.write(data)
        with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
            runs = list(pool.map(lambda case: run_player(
                os.path.join(work, case[0])), CASES))
        for (name, _, expected), (code, lines) in zip(CASES, runs):
            if code != 0:
                failures.append("%s: exit code %d" % (name, code))
            failures += problems_with(name, lines, expected)
        for name, _, _ in CASES:
            failures += tool_warnings(os.path.join(work, name), name)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("all %d tune files read as expected" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
