"""The playground's development server (scripts/serve-web) sends the page's
security headers on every answer, the right types, lists no folder, and
serves nothing outside its folder: not through '..', its encodings, or a
symbolic link that leads out (of a file, of a folder, of a folder's page).
A port can be passed, and a wrong one is refused."""

import http.client
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from processes import end_process  # noqa: E402

SOURCE_DIR = os.environ["SOURCE_DIR"]
SERVER = os.path.join(SOURCE_DIR, "scripts", "serve-web")
PAGE_POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
               "object-src 'none'")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_folder(work):
    site = os.path.join(work, "site")
    write(os.path.join(site, "index.html"),
          b'<!doctype html><meta http-equiv="Content-Security-Policy" '
          b'content="' + PAGE_POLICY.encode() + b'"><title>page</title>')
    write(os.path.join(site, "page.mjs"), b"export const x = 1;\n")
    write(os.path.join(site, "core.wasm"), b"\0asm\1\0\0\0")
    write(os.path.join(site, "app.webmanifest"), b"{}")
    write(os.path.join(site, "examples", "a.txt"), b"TEMPO=120 4C\n")
    write(os.path.join(site, "inner", "index.html"), b"inner page")
    outside = os.path.join(work, "outside")
    write(os.path.join(outside, "secret.txt"), b"SECRET")
    write(os.path.join(outside, "index.html"), b"SECRET PAGE")
    os.symlink(os.path.join(outside, "secret.txt"),
               os.path.join(site, "leak.txt"))
    os.symlink(outside, os.path.join(site, "out"))
    os.makedirs(os.path.join(site, "linked"))
    os.symlink(os.path.join(outside, "index.html"),
               os.path.join(site, "linked", "index.html"))
    # A link that stays inside is followed.
    os.symlink(os.path.join(site, "examples", "a.txt"),
               os.path.join(site, "same.txt"))
    return site


def start(site, port="0"):
    server = subprocess.Popen(["/usr/bin/python3", SERVER, site, port],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True)
    line = server.stdout.readline()
    found = re.search(r"http://127\.0\.0\.1:(\d+)", line)
    if not found:
        end_process(server, signal.SIGINT)
        raise RuntimeError(f"the server did not start: {line!r} "
                           f"{server.stderr.read()!r}")
    return server, int(found.group(1))


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.headers, response.read()
    finally:
        connection.close()


def served(port):
    answers = {
        "/": (200, "text/html", b"<!doctype"),
        "/index.html": (200, "text/html", b"<!doctype"),
        "/page.mjs": (200, "text/javascript", b"export"),
        "/core.wasm": (200, "application/wasm", b"\0asm"),
        "/app.webmanifest": (200, "application/manifest+json", b"{}"),
        "/examples/a.txt": (200, "text/plain", b"TEMPO"),
        "/same.txt": (200, "text/plain", b"TEMPO"),
        "/inner/": (200, "text/html", b"inner page"),
    }
    for path, (status, kind, start) in answers.items():
        got, headers, body = get(port, path)
        check(got == status, f"{path}: status {got}, expected {status}")
        check(headers.get("Content-Type", "").startswith(kind),
              f"{path}: type {headers.get('Content-Type')}")
        check(body.startswith(start), f"{path}: body {body[:20]!r}")


def refused(port):
    # Folders without a page of their own, '..' in every spelling, links
    # that lead out, and the link of a folder's page.
    for path in ["/examples/", "/examples", "/out/", "/out/secret.txt",
                 "/leak.txt", "/linked/", "/../outside/secret.txt",
                 "/%2e%2e/outside/secret.txt", "/examples/..%2f..%2foutside/secret.txt",
                 "/nothing.txt"]:
        status, headers, body = get(port, path)
        if status in (301, 302):
            status, headers, body = get(port, headers["Location"])
        check(status == 404, f"{path}: status {status}, expected 404")
        check(b"SECRET" not in body and b"a.txt" not in body,
              f"{path}: body {body[:60]!r}")


def headers_everywhere(port):
    policy = PAGE_POLICY + "; frame-ancestors 'none'"
    for path in ["/", "/page.mjs", "/core.wasm", "/nothing.txt", "/examples/"]:
        status, headers, body = get(port, path)
        check(headers.get("Content-Security-Policy") == policy,
              f"{path} ({status}): policy {headers.get('Content-Security-Policy')!r}")
        check(headers.get("X-Content-Type-Options") == "nosniff",
              f"{path} ({status}): nosniff")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def given_port(site):
    port = free_port()
    server, got = start(site, str(port))
    try:
        check(got == port, f"the port passed is used: {got} for {port}")
        check(get(port, "/")[0] == 200, "the page is served on the port passed")
    finally:
        end_process(server, signal.SIGINT)
    for wrong in ["http", "-1", "65536"]:
        run = subprocess.run(["/usr/bin/python3", SERVER, site, wrong],
                             capture_output=True, text=True, timeout=30)
        check(run.returncode == 2 and "port" in run.stderr,
              f"port {wrong!r} is refused: {run.returncode} {run.stderr!r}")


def main():
    with tempfile.TemporaryDirectory() as work:
        site = make_folder(work)
        server, port = start(site)
        try:
            served(port)
            refused(port)
            headers_everywhere(port)
        finally:
            end_process(server, signal.SIGINT)
        given_port(site)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


main()
