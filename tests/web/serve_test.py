#!/usr/bin/python3
"""`make serve`'s server: the page's files as they are, and what no file can be named
answered as a bad request, without a traceback.

    serve_test.py SERVE_SCRIPT
"""

import http.client
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def fetch(port, path):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, b""
    except (OSError, http.client.HTTPException) as error:  # no answer at all
        return f"no answer ({error})", b""


def main():
    script = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "index.html"), "wb") as page:
            page.write(b"<p>page</p>")
        port = free_port()
        errors = open(os.path.join(folder, "..", os.path.basename(folder) + ".err"), "w+")
        server = subprocess.Popen(["/usr/bin/python3", script, folder, str(port)], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=errors)
        try:
            deadline = time.monotonic() + 10
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    if time.monotonic() > deadline or server.poll() is not None:
                        sys.exit("the server did not come up")
                    time.sleep(0.05)
            cases = [("/", 200, b"<p>page</p>"), ("/index.html", 200, b"<p>page</p>"), ("/missing", 404, None),
                     ("/%00", 400, None), ("/a%00b/", 400, None), ("/index.html%00", 400, None),
                     ("/?x=%00", 200, b"<p>page</p>")]
            for path, status, body in cases:
                got_status, got_body = fetch(port, path)
                if got_status != status or (body is not None and got_body != body):
                    failures.append(f"{path}: {got_status} {got_body[:40]!r}, expected {status}")
        finally:
            server.terminate()
            server.wait(timeout=10)
        errors.seek(0)
        log = errors.read()
        errors.close()
        os.remove(errors.name)
        if "Traceback" in log:
            failures.append("the server printed a traceback:\n" + log)
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"serve: {len(cases)} paths answered as expected")


if __name__ == "__main__":
    main()
