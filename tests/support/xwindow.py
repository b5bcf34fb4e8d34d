"""What the tests of a mixer window in a real X server share: the X server, capturing a
window and finding the picture in it, the program under test and its folders, and
the run of one case. The comparison with vgamix-headless is screens.py's.
"""

import contextlib
import os
import signal
import struct
import subprocess

from cases import Failure
from driver import Driver, Program, Session
from host_keys import host_keys
from screens import HEIGHT, WAIT, WIDTH, expect_picture, wait_for
from xserver import XServerError, start_xvfb, stop_process

ICON_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "icons", "hicolor")

# Characters off the keyboard and the keysyms that type them.
KEYSYMS = {"\u00e9": "eacute", "\u20ac": "EuroSign"}


# ---------------------------------------------------------------------------------
# The X server


class XServer:
    """A private Xvfb for one case, or with `display`, one that is already running.
    With `window_manager`, openbox runs in it too (`probe`, xprobe, sees it ready)."""

    def __init__(self, size="1920x1080", window_manager=False, display=None, probe=None):
        self.processes = []
        if display is not None:
            self.display = display
        else:
            try:
                server, self.display = start_xvfb(size, timeout=WAIT)
            except XServerError as error:
                raise Failure(str(error))
            self.processes.append(server)
        self.env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy")
        self.env.pop("WAYLAND_DISPLAY", None)
        if window_manager and probe is None:
            raise Failure("a window manager needs xprobe (--probe) to see it ready")
        if window_manager:
            self.processes.append(subprocess.Popen(
                ["openbox", "--sm-disable"], env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            # openbox names itself the window manager early in its start-up; a window
            # mapped before its event loop runs can stay unmapped until some later
            # event, so the program starts only once openbox has answered a request.
            result = subprocess.run([probe, "wm-ready"], env=self.env, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=WAIT)
            if result.returncode != 0:
                self.stop()
                raise Failure(f"openbox did not start: {result.stderr.decode(errors='replace').strip()}")

    def run(self, command, check=True):
        result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def stop(self):
        for process in reversed(self.processes):
            stop_process(process)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()


# ---------------------------------------------------------------------------------
# Images


def parse_xwd(data):
    """An RGB PIL image of an xwd dump of a 24-bit TrueColor or DirectColor window.

    xwd writes 32 bits a pixel, as the server holds them, unless the area shows more
    than one visual (a DirectColor window beside the TrueColor root, as while a window
    changes size): then it puts the picture together itself, each pixel already looked
    up in its own window's colour map, three bytes a pixel in lines as long as for four."""
    from PIL import Image
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _entries, colours) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32) or visual_class not in (4, 5):
        raise Failure(f"unexpected xwd dump: version {version}, format {pixmap_format}, depth {depth}, "
                      f"{bits_per_pixel} bits a pixel, visual class {visual_class}")
    start = header_size + 12 * colours
    pixels = data[start:start + bytes_per_line * height]
    if len(pixels) != bytes_per_line * height:
        raise Failure("truncated xwd dump")
    masks = (red_mask, green_mask, blue_mask)
    layouts = {
        (32, 0, (0xFF0000, 0xFF00, 0xFF)): "BGRX", (32, 1, (0xFF0000, 0xFF00, 0xFF)): "XRGB",
        (32, 0, (0xFF, 0xFF00, 0xFF0000)): "RGBX", (32, 1, (0xFF, 0xFF00, 0xFF0000)): "XBGR",
        (24, 0, (0xFF0000, 0xFF00, 0xFF)): "BGR", (24, 1, (0xFF0000, 0xFF00, 0xFF)): "RGB",
        (24, 0, (0xFF, 0xFF00, 0xFF0000)): "RGB", (24, 1, (0xFF, 0xFF00, 0xFF0000)): "BGR",
    }
    if (bits_per_pixel, byte_order, masks) not in layouts or bytes_per_line * 8 < width * bits_per_pixel:
        raise Failure(f"unexpected pixel layout: {bits_per_pixel} bits a pixel, byte order {byte_order}, "
                      f"masks {masks}, {bytes_per_line} bytes a line")
    # frombytes, not frombuffer: for a raw mode such as RGBX, frombuffer maps the bytes
    # as they are instead of decoding them.
    image = Image.frombytes("RGB", (width, height), pixels, "raw", layouts[(bits_per_pixel, byte_order, masks)],
                            bytes_per_line, 1)
    if visual_class == 5 and bits_per_pixel == 32:
        # DirectColor: each channel's value indexes that channel of the colour map.
        if colours != 256:
            raise Failure(f"a DirectColor dump with {colours} colour map entries")
        entries = [struct.unpack(">IHHHBB", data[header_size + 12 * i:header_size + 12 * (i + 1)])
                   for i in range(colours)]
        if any(entry[0] & blue_mask != i for i, entry in enumerate(entries)):
            raise Failure("a DirectColor colour map out of order")
        tables = [[entry[1 + band] >> 8 for entry in entries] for band in range(3)]
        image = Image.merge("RGB", [band.point(table) for band, table in zip(image.split(), tables)])
    return image


def picture_in_window(image):
    """The 640 x 480 picture inside a window image, or (None, reason).

    The picture must be the largest whole multiple that fits, centred, every source
    pixel a uniform square, and everything around it black."""
    from PIL import Image, ImageChops
    width, height = image.size
    scale = min(width // WIDTH, height // HEIGHT)
    if scale < 1:
        return None, f"window {width}x{height} is smaller than the picture"
    left, top = (width - WIDTH * scale) // 2, (height - HEIGHT * scale) // 2
    box = (left, top, left + WIDTH * scale, top + HEIGHT * scale)
    borders = image.copy()
    borders.paste((0, 0, 0), box)
    if borders.getbbox() is not None:
        return None, f"the border around the x{scale} picture is not black"
    scaled = image.crop(box)
    picture = scaled.resize((WIDTH, HEIGHT), Image.NEAREST)
    if ImageChops.difference(picture.resize(scaled.size, Image.NEAREST), scaled).getbbox() is not None:
        return None, f"the picture is not a whole x{scale} scaling"
    return picture, None


# ---------------------------------------------------------------------------------
# The programs


class Run(Driver):
    """One case's programs and folders for a window home: the driver of the shared
    cases (conformance.py), which makes its programs with `mixer`. `folder` is the
    case's own, `window_folder` the one where the program starts."""

    home_folder_name = "window"
    close_ways = ["the close button"]

    def __init__(self, options, name):
        super().__init__(options, name)
        self.folder = self.work
        self.window_folder = self.home_folder

    def window_log(self):
        with open(os.path.join(self.window_folder, "COLORS.TXT"), "rb") as log:
            return log.read()

    @contextlib.contextmanager
    def command_line_environment(self):
        with self.server() as server:
            yield server.env

    def server(self):
        """An X server for one start of the program."""
        return XServer()

    def mixer(self, server, folder=None):
        return Mixer(self, server, folder=folder)

    def clipboard(self, session, text):
        """`text` on the clipboard of the session's X server, while in use."""
        return Clipboard(session.server, text)

    @contextlib.contextmanager
    def start(self):
        """A mixer in the case's window folder; its window is found when needed."""
        with self.server() as server, self.mixer(server) as mixer:
            yield mixer

    @contextlib.contextmanager
    def start_on_keyboard(self, layout):
        """As start(), with the X server's keyboard layout `layout` while it runs."""
        with self.server() as server, keyboard_layout(server, layout), self.mixer(server) as mixer:
            yield mixer


@contextlib.contextmanager
def keyboard_layout(server, layout):
    """The server's keyboard layout `layout` while the context lasts, then the US one
    again (a server may be shared by the cases)."""
    server.run(["setxkbmap", layout])
    try:
        yield
    finally:
        server.run(["setxkbmap", "us"], check=False)


class Mixer(Session):
    """The program under test in an X server: build/vgamix unless `command` says
    otherwise, started in the case's window folder unless `folder` does."""

    def __init__(self, run, server, env=None, command=None, folder=None):
        super().__init__(run, Program(run, command or run.command(), folder, env or server.env))
        self.run = run
        self.server = server
        self.process = self.program.process
        self._window = None

    def find_window(self):
        def visible():
            if self.process.poll() is not None:
                raise Failure(f"vgamix ended with status {self.process.returncode}: {self.error_text()}")
            found = self.server.run(["xdotool", "search", "--onlyvisible", "--name", "^vgamix$"],
                                    check=False).split()
            return found[0] if found else None
        try:
            self._window = wait_for("the vgamix window", visible)
        except Failure as failure:
            listed = self.server.run(["xdotool", "search", "--name", "vgamix"], check=False).split()
            states = [self.server.run(["xwininfo", "-id", w], check=False) for w in listed]
            states = [line.strip() for state in states for line in state.splitlines() if "Map State" in line]
            raise Failure(f"{failure}; windows named vgamix: {listed or 'none'} {states}") from None
        return self._window

    @property
    def window(self):
        """The program's window, found when first needed."""
        return self._window if self._window is not None else self.find_window()

    @window.setter
    def window(self, window):
        self._window = window

    def error_text(self):
        return self.program.error_text()

    def size(self):
        info = self.server.run(["xwininfo", "-id", self.window])
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Width"]), int(values["Height"])

    def window_image(self):
        """The whole window, as an RGB image."""
        dump = subprocess.run(["xwd", "-id", self.window, "-silent"], env=self.server.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if dump.returncode != 0:
            raise Failure(f"xwd failed: {dump.stderr.decode(errors='replace')}")
        return parse_xwd(dump.stdout)

    def capture(self):
        return picture_in_window(self.window_image())

    def icons(self):
        """The icons that the window gives the window manager (_NET_WM_ICON): for each,
        its width, height and RGBA bytes."""
        listed = self.server.run(["xprop", "-id", self.window, "-notype", "32c", "_NET_WM_ICON"])
        _, _, values = listed.partition("=")
        numbers = [int(value) for value in values.replace(",", " ").split()]
        icons = []
        while len(numbers) >= 2:
            width, height = numbers[:2]
            pixels = numbers[2:2 + width * height]
            numbers = numbers[2 + width * height:]
            rgba = bytearray()
            for pixel in pixels:
                rgba += bytes(((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255, (pixel >> 24) & 255))
            icons.append((width, height, bytes(rgba)))
        return icons

    def keys(self, *names):
        # X keeps NumLock and Shift itself: the key table's names are X's own.
        names = [key.xdotool for key in host_keys(names)]
        self.server.run(["xdotool", "windowfocus", "--sync", self.window])
        # After the focus is synced, keys go through XTEST; with --window, xdotool would
        # fall back to synthetic events once End has closed the window.
        self.server.run(["xdotool", "key", "--delay", "30"] + names)

    def burst(self, *names):
        self.server.run(["xdotool", "windowfocus", "--sync", self.window])
        self.server.run(["xdotool", "key", "--delay", "0"] + [key.xdotool for key in host_keys(names)])

    def press_keycodes(self, *chords):
        # xdotool takes a number for the keycode itself.
        self.server.run(["xdotool", "windowfocus", "--sync", self.window])
        self.server.run(["xdotool", "key", "--delay", "30"] + list(chords))

    def type(self, text):
        # Characters off the keyboard get keys of their own first: left to itself,
        # xdotool remaps a key for each one and undoes it at once, which can win the
        # race against the program's reading of the key.
        extra = [KEYSYMS[character] for character in text if ord(character) > 127]
        if extra:
            self.server.run([self.run.options.probe, "bind"] + extra)
        self.server.run(["xdotool", "windowfocus", "--sync", self.window])
        self.server.run(["xdotool", "type", "--delay", "40", text])

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("vgamix did not end")

    def expect_screen(self, words, preview_levels=None, label="screen"):
        expect_screen(self, words, preview_levels, label)

    def close(self, way):
        """By the close button, a signal (SIGTERM...) or keys (alt+F4)."""
        if way == "the close button":
            self.server.run([self.run.options.probe, "close", self.window])
        elif way.startswith("SIG"):
            self.process.send_signal(getattr(signal, way))
        else:
            self.keys(way)


def expect_window_icon(mixer):
    """The window shows the project's icon: each size it gives is the drawing of
    packaging/icons at that size (fully transparent pixels may have any colour)."""
    from PIL import Image
    icons = wait_for("the window's icon", lambda: mixer.icons() or None)
    for width, height, rgba in icons:
        path = os.path.join(ICON_FOLDER, f"{width}x{height}", "vgamix.png")
        if width != height or not os.path.exists(path):
            raise Failure(f"the window's icon is {width}x{height}, a size the design is not drawn at")
        with Image.open(path) as drawn:
            wanted = drawn.convert("RGBA").tobytes()
        for at in range(0, len(wanted), 4):
            if wanted[at + 3] == 0 and rgba[at + 3] == 0:
                continue
            if wanted[at:at + 4] != rgba[at:at + 4]:
                pixel = at // 4
                raise Failure(f"the window's {width}-pixel icon differs from the drawing at "
                              f"({pixel % width}, {pixel // width}): {tuple(rgba[at:at + 4])}, "
                              f"expected {tuple(wanted[at:at + 4])}")
    return [width for width, _height, _rgba in icons]


class Clipboard:
    """`text` on the X server's CLIPBOARD selection, held by xclip while in use."""

    def __init__(self, server, text):
        self.process = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-i"], env=server.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.process.stdin.write(text.encode())
        self.process.stdin.close()
        wait_for("the clipboard", lambda: server.run(["xclip", "-selection", "clipboard", "-o"],
                                                     check=False) == text)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        stop_process(self.process)


def expect_screen(mixer, words, preview_levels=None, label="screen"):
    """Waits until the window shows what the headless mixer shows after `words`."""
    expect_picture(mixer.run.headless, mixer.capture, words, preview_levels, f"window to show the {label}",
                   whole=mixer.window_image)


def expect_resized(mixer, sizes):
    """The picture is the largest whole multiple that fits the window at each of the
    sizes (width, height), after Up."""
    mixer.keys("Up")
    # xwd sees only what lies on the screen, so the window moves to its corner.
    mixer.server.run(["xdotool", "windowmove", "--sync", mixer.window, "0", "0"])
    for width, height in sizes:
        mixer.server.run(["xdotool", "windowsize", "--sync", mixer.window, str(width), str(height)])
        wait_for(f"a {width}x{height} window", lambda: mixer.size() == (width, height))
        expect_screen(mixer, ["Up"], (63, 23, 0), f"screen in a {width}x{height} window")


def expect_full_screen_toggle(mixer, screen_size, windowed_size):
    """Alt+Enter fills the screen, Alt+keypad Enter gives the window back, and neither
    is a key of the mixer."""
    mixer.keys("alt+Return")
    wait_for("full screen", lambda: mixer.size() == screen_size)
    expect_screen(mixer, [], None, "full-screen start-up screen")
    mixer.keys("Up", "alt+KP_Enter")
    wait_for("the window again", lambda: mixer.size() == windowed_size)
    # Alt+Enter is no Enter and no key of the mixer: only Up did anything.
    expect_screen(mixer, ["Up"], (63, 23, 0), "windowed screen")
