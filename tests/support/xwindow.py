"""What the tests of a mixer window in a real X server share: the X server, capturing a
window and finding the picture in it, the program under test and its folders, and
the run of one case. The comparison with vgamix-headless is screens.py's.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from screens import HEIGHT, WAIT, WIDTH, Failure, Headless, expect_picture, wait_for
from xserver import XServerError, start_xvfb, stop_process

SKIPPED = 77

# Characters off the keyboard and the keysyms that type them.
KEYSYMS = {"\u00e9": "eacute", "\u20ac": "EuroSign"}


# ---------------------------------------------------------------------------------
# The X server


class XServer:
    """A private Xvfb for one case, or with `display`, one that is already running."""

    def __init__(self, size="1920x1080", window_manager=False, display=None):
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
        if window_manager:
            self.processes.append(subprocess.Popen(
                ["openbox", "--sm-disable"], env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for("openbox", lambda: "window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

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
    """An RGB PIL image of a 24/32-bit TrueColor xwd dump."""
    from PIL import Image
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _entries, colours) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel != 32 or visual_class not in (4, 5):
        raise Failure(f"unexpected xwd dump: version {version}, format {pixmap_format}, depth {depth}, "
                      f"{bits_per_pixel} bits a pixel, visual class {visual_class}")
    start = header_size + 12 * colours
    pixels = data[start:start + bytes_per_line * height]
    if len(pixels) != bytes_per_line * height:
        raise Failure("truncated xwd dump")
    masks = (red_mask, green_mask, blue_mask)
    layouts = {
        (0, (0xFF0000, 0xFF00, 0xFF)): "BGRX", (1, (0xFF0000, 0xFF00, 0xFF)): "XRGB",
        (0, (0xFF, 0xFF00, 0xFF0000)): "RGBX", (1, (0xFF, 0xFF00, 0xFF0000)): "XBGR",
    }
    if (byte_order, masks) not in layouts:
        raise Failure(f"unexpected pixel layout: byte order {byte_order}, masks {masks}")
    image = Image.frombuffer("RGB", (width, height), pixels, "raw", layouts[(byte_order, masks)],
                             bytes_per_line, 1)
    if visual_class == 5:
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


class Run:
    """One case's programs and folders."""

    def __init__(self, options, name):
        self.options = options
        self.name = name
        self.folder = os.path.join(options.work, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.window_folder = os.path.join(self.folder, "window")
        os.makedirs(self.window_folder)
        self.renderer = Headless(options.headless, self.folder)

    def headless(self, words):
        """Runs the in-memory mixer; returns its screen as an indexed PIL image."""
        return self.renderer.render(words)

    def headless_log(self, words):
        return self.renderer.log(words)

    def mixer(self, server, folder=None):
        return Mixer(self, server, folder=folder)

    def window_log(self):
        with open(os.path.join(self.window_folder, "COLORS.TXT"), "rb") as log:
            return log.read()


class Mixer:
    """The program under test in an X server: build/vgamix unless `command` says
    otherwise, started in the case's window folder unless `folder` does."""

    def __init__(self, run, server, env=None, command=None, folder=None):
        self.run = run
        self.server = server
        self.stderr_path = os.path.join(run.folder, "vgamix.stderr")
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(command or [run.options.vgamix], cwd=folder or run.window_folder,
                                        env=env or server.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.window = None

    def find_window(self):
        def visible():
            if self.process.poll() is not None:
                raise Failure(f"vgamix ended with status {self.process.returncode}: {self.error_text()}")
            found = self.server.run(["xdotool", "search", "--onlyvisible", "--name", "^vgamix$"],
                                    check=False).split()
            return found[0] if found else None
        try:
            self.window = wait_for("the vgamix window", visible)
        except Failure as failure:
            listed = self.server.run(["xdotool", "search", "--name", "vgamix"], check=False).split()
            states = [self.server.run(["xwininfo", "-id", w], check=False) for w in listed]
            states = [line.strip() for state in states for line in state.splitlines() if "Map State" in line]
            raise Failure(f"{failure}; windows named vgamix: {listed or 'none'} {states}") from None
        return self.window

    def error_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as text:
            return text.read().decode(errors="replace")

    def size(self):
        info = self.server.run(["xwininfo", "-id", self.window])
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Width"]), int(values["Height"])

    def capture(self):
        dump = subprocess.run(["xwd", "-id", self.window, "-silent"], env=self.server.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if dump.returncode != 0:
            raise Failure(f"xwd failed: {dump.stderr.decode(errors='replace')}")
        return parse_xwd(dump.stdout)

    def keys(self, *names):
        self.server.run(["xdotool", "windowfocus", "--sync", self.window])
        # After the focus is synced, keys go through XTEST; with --window, xdotool would
        # fall back to synthetic events once End has closed the window.
        self.server.run(["xdotool", "key", "--delay", "30"] + list(names))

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

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()


def expect_screen(mixer, words, preview_levels=None, label="screen"):
    """Waits until the window shows what the headless mixer shows after `words`."""
    expect_picture(mixer.run.renderer, lambda: picture_in_window(mixer.capture()), words, preview_levels,
                   f"window to show the {label}", whole=mixer.capture)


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


def expect_closed_log(run, mixer, words):
    status = mixer.wait_exit()
    if status != 0:
        raise Failure(f"status {status}, expected 0: {mixer.error_text()}")
    expected = run.headless_log(words + ["quit"])
    if run.window_log() != expected:
        raise Failure(f"COLORS.TXT is {run.window_log()!r}, expected {expected!r}")


def expect_every_record_kept(run, server):
    """Three runs in one folder, each saving a colour (the last two the same one), then
    one that saves nothing: COLORS.BAK holds every record once, in order, and is a log."""
    descriptions = ("first", "second", "same", "same")
    records = [run.headless_log(["Insert", "type:" + text, "Return", "End"])[len(b"'\r\n"):]
               for text in descriptions]
    for text in descriptions + (None,):
        with run.mixer(server) as mixer:
            mixer.find_window()
            if text is not None:
                mixer.keys("Insert")
                mixer.type(text)
                mixer.keys("Return")
            mixer.keys("End")
            if mixer.wait_exit() != 0:
                raise Failure(f"End gave status {mixer.process.returncode}: {mixer.error_text()}")
    backup = os.path.join(run.window_folder, "COLORS.BAK")
    expected = b"'\r\n" + b"".join(records)
    with open(backup, "rb") as kept:
        if kept.read() != expected:
            raise Failure(f"COLORS.BAK does not hold the four records in order: expected {expected!r}")
    if run.window_log() != b"'\r\n":
        raise Failure(f"COLORS.TXT is {run.window_log()!r} after a run that saved nothing")
    left = sorted(set(os.listdir(run.window_folder)) - {"COLORS.TXT", "COLORS.BAK"})
    if left:
        raise Failure(f"files left in the folder: {left}")


def run_case(cases, add_arguments, run_class=None):
    """Runs the case named on the command line; --list prints every name. The script
    adds its own options (the program under test) with `add_arguments`."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--headless")
    parser.add_argument("--probe")
    parser.add_argument("--work", default=tempfile.gettempdir())
    add_arguments(parser)
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(cases))
        return 0
    if options.case not in cases:
        parser.error(f"unknown case {options.case}; cases: {', '.join(cases)}")
    try:
        run = (run_class or Run)(options, options.case)
        status = cases[options.case](run)
    except Failure as failure:
        print(f"FAILED {options.case}: {failure}", file=sys.stderr)
        return 1
    if status == SKIPPED:
        return SKIPPED
    print(f"passed {options.case}")
    return 0
