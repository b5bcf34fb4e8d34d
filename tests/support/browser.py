"""The web page in headless Chromium: a server for build/web on 127.0.0.1 and the
browser, worked through tests/web/browser.js (playwright-core)."""

import base64
import functools
import http.server
import json
import os
import signal
import subprocess
import threading

from screens import HEIGHT, WAIT, WIDTH, Failure

DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "browser.js")


# The page's storage opened as the page makes it, its stores made if it is not there yet:
# a JavaScript expression whose value is a promise of the database, for the tests and the
# benchmark that plant a log in it.
OPEN_STORAGE = """new Promise((resolve, reject) => {
        const request = indexedDB.open('vgamix', 2);
        request.onupgradeneeded = () => {
            for (const name of ['names', 'chunks', 'leases'])
                request.result.createObjectStore(name);
            request.result.createObjectStore('files', {autoIncrement: true});
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
    })"""

def children(parent):
    """The ids of the processes whose parent is `parent`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            found.append(int(entry))
    return found


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    def log_message(self, *arguments):
        pass


class PageServer:
    """Serves `folder` on 127.0.0.1:`port` (0: a free one, then in `self.port`). Storage
    belongs to the origin, port included, so each port is a browser storage of its own."""

    def __init__(self, folder, port, address="127.0.0.1", host=None):
        handler = functools.partial(QuietHandler, directory=folder)
        try:
            self.server = http.server.ThreadingHTTPServer((address, port), handler)
        except OSError as error:
            raise Failure(f"cannot serve the page on {address}:{port}: {error}")
        self.port = self.server.server_address[1]
        self.url = f"http://{host or address}:{self.port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()


class Browser:
    """One Chromium with a profile folder of its own."""

    def __init__(self, profile, viewport=None, **options):
        """`options`: args (Chromium's command line), touch and scale (a phone's touch
        screen and pixel ratio), headless (False: a window, on $DISPLAY)."""
        self.profile = profile
        self.process = subprocess.Popen(["node", DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.call("launch", profile=profile, viewport=viewport, **options)

    def call(self, op, **request):
        request["op"] = op
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise Failure(f"the browser driver ended during {op}")
        answer = json.loads(line)
        if "error" in answer:
            raise Failure(f"{op}: {answer['error']}")
        return answer.get("value")

    def open(self, url, page=0):
        self.call("goto", url=url, page=page)

    def wait_state(self, state, page=0, timeout=WAIT):
        """Waits until the mixer in the page is `state` (running, ended, failed), with a frame shown."""
        self.call("waitFor", page=page, timeout=int(timeout * 1000),
                  expression=f"window.vgamix && vgamix.state === '{state}' && vgamix.frames > 0")

    def evaluate(self, expression, page=0):
        return self.call("evaluate", expression=expression, page=page)

    def canvas(self, page=0):
        """The canvas as an RGB PIL image, or (None, reason) for a canvas of another size."""
        from PIL import Image
        data = base64.b64decode(self.call("canvas", page=page))
        if len(data) != WIDTH * HEIGHT * 4:
            return None, f"the canvas holds {len(data)} bytes"
        return Image.frombytes("RGBA", (WIDTH, HEIGHT), data).convert("RGB"), None

    def download(self, selector, page=0, timeout=None):
        """(suggested name, bytes) of what following the link downloads; with `timeout`
        (seconds), None if the click brings no download by then."""
        answer = self.call("download", selector=selector, page=page,
                           **({"timeout": int(timeout * 1000)} if timeout else {}))
        if answer is None:
            return None
        return answer["name"], base64.b64decode(answer["bytes"])

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("close")
            except Failure:
                pass
            self.process.stdin.close()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def kill(self):
        """Ends the browser as a crash would, with no chance to write anything: Chromium's
        main process (the driver's child) first, then the driver."""
        for pid in children(self.process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.kill()
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
