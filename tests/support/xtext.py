"""The text that programs draw in an X server, read off the wire.

A box drawn with Xlib's own text calls leaves nothing to ask the server about: the
words are only in the requests. TextTap is a display of its own (TCP, 127.0.0.1:N)
that passes every byte on to a real server's socket and keeps the strings of the
clients' text requests (PolyText8/16, ImageText8/16), connection by connection.
"""

import socket
import struct
import threading

POLY_TEXT_8, POLY_TEXT_16, IMAGE_TEXT_8, IMAGE_TEXT_16 = 74, 75, 76, 77
# The request's drawable, gc, x and y come before the text.
TEXT_OFFSET = 12


def pad(length):
    return (4 - length % 4) % 4


def poly_text(items, wide):
    """The strings of a PolyText request's items; a font change (length 255) has none."""
    strings = []
    at = 0
    while at + 2 <= len(items):
        length = items[at]
        if length == 255:
            at += 5
            continue
        if length == 0:
            break
        size = length * (2 if wide else 1)
        strings.append(decode(items[at + 2:at + 2 + size], wide))
        at += 2 + size
    return strings


def decode(data, wide):
    if wide:
        return "".join(chr(data[i] << 8 | data[i + 1]) for i in range(0, len(data) - 1, 2))
    return data.decode("latin-1")


class Requests:
    """Splits a client's byte stream into requests, as it arrives."""

    def __init__(self, on_text):
        self.buffer = b""
        self.order = None
        self.on_text = on_text

    def feed(self, data):
        self.buffer += data
        if self.order is None:
            if len(self.buffer) < 12:
                return
            self.order = "<" if self.buffer[0:1] == b"l" else ">"
            name, value = struct.unpack(self.order + "HH", self.buffer[6:10])
            setup = 12 + name + pad(name) + value + pad(value)
            if len(self.buffer) < setup:
                self.order = None
                return
            self.buffer = self.buffer[setup:]
        while len(self.buffer) >= 4:
            opcode, detail = self.buffer[0], self.buffer[1]
            length, = struct.unpack(self.order + "H", self.buffer[2:4])
            header = 4
            if length == 0:  # BIG-REQUESTS: the length follows
                if len(self.buffer) < 8:
                    return
                length, = struct.unpack(self.order + "I", self.buffer[4:8])
                header = 8
            size = length * 4
            if size < header or len(self.buffer) < size:
                return
            body = self.buffer[header:size]
            self.buffer = self.buffer[size:]
            if opcode in (POLY_TEXT_8, POLY_TEXT_16):
                for text in poly_text(body[TEXT_OFFSET:], opcode == POLY_TEXT_16):
                    self.on_text(text)
            elif opcode in (IMAGE_TEXT_8, IMAGE_TEXT_16):
                wide = opcode == IMAGE_TEXT_16
                self.on_text(decode(body[TEXT_OFFSET:TEXT_OFFSET + detail * (2 if wide else 1)], wide))


class TextTap:
    """A display (`self.display`) in front of the X server of `display` (":N")."""

    def __init__(self, display):
        self.target = "/tmp/.X11-unix/X" + display.lstrip(":").split(".")[0]
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        for number in range(700, 800):
            try:
                self.listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        else:
            raise OSError("no free X display port from 6700 to 6799")
        self.listener.listen(8)
        self.display = f"127.0.0.1:{number}"
        self.lock = threading.Lock()
        # Each connection's strings, in the order they were drawn.
        self.connections = []
        self.sockets = []
        threading.Thread(target=self._accept, daemon=True).start()

    def texts(self):
        """What each connection drew, joined: a line of a box may come a character a
        request."""
        with self.lock:
            return ["".join(texts) for texts in self.connections]

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect(self.target)
            except OSError:
                client.close()
                continue
            with self.lock:
                texts = []
                self.connections.append(texts)
                self.sockets += [client, server]

            def keep(text, texts=texts):
                with self.lock:
                    texts.append(text)
            requests = Requests(keep)
            threading.Thread(target=self._pass, args=(client, server, requests.feed), daemon=True).start()
            threading.Thread(target=self._pass, args=(server, client, None), daemon=True).start()

    @staticmethod
    def _pass(source, sink, watch):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if watch is not None:
                    watch(data)
                sink.sendall(data)
        except OSError:
            pass
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()
        with self.lock:
            for end in self.sockets:
                end.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
