#!/usr/bin/python3
"""Serves a folder over http on 127.0.0.1, as `make serve` does for the page.

Python's own static server, with a path that no file can have (a NUL byte in it,
which the operating system's calls refuse) answered 400 rather than by a traceback.

    serve.py FOLDER PORT
"""

import functools
import http.server
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path, errors="surrogatepass")
        if "\0" in path:
            self.send_error(400, "No file has a NUL byte in its name")
            return None
        return super().send_head()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: serve.py FOLDER PORT")
    folder, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
