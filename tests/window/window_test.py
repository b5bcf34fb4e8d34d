#!/usr/bin/python3
"""The desktop program in a real X server.

Each case starts its own Xvfb (and openbox where a window manager matters), drives
build/vgamix with xdotool, captures the window with xwd and compares it, scaled
down, pixel for pixel and colour for colour with vgamix-headless's render of the
same keys. COLORS.TXT is compared byte for byte with the one the headless run
writes. Every wait is for a condition, with a time limit.

    window_test.py --vgamix P --headless P --probe P --work DIR CASE
    window_test.py --list
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import key_sequences as shared_keys  # noqa: E402
from screens import (DESCRIPTION, HEIGHT, WAIT, WIDTH, Failure, Headless, differences,  # noqa: E402
                     expect_picture, wait_for)
from xserver import XServerError, start_xvfb, stop_process  # noqa: E402

SKIPPED = 77

# ---------------------------------------------------------------------------------
# The X server


class XServer:
    def __init__(self, size="1920x1080", window_manager=False):
        self.processes = []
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

    def window_log(self):
        with open(os.path.join(self.window_folder, "COLORS.TXT"), "rb") as log:
            return log.read()


class Mixer:
    """build/vgamix in an X server."""

    def __init__(self, run, server, env=None):
        self.run = run
        self.server = server
        self.stderr_path = os.path.join(run.folder, "vgamix.stderr")
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([run.options.vgamix], cwd=run.window_folder,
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


# ---------------------------------------------------------------------------------
# Cases

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


@case
def startup_screen(run):
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        expect_screen(mixer, [], None, "start-up screen")


@case
def key_sequences(run):
    for window_keys, words, levels in shared_keys.key_sequences():
        with XServer() as server, Mixer(run, server) as mixer:
            mixer.find_window()
            expect_screen(mixer, [], None, "start-up screen")
            mixer.keys(*window_keys.split())
            expect_screen(mixer, words.split(), levels, f"screen after {window_keys}")


@case
def window_size(run):
    # The largest whole multiple of 640 x 480 that fits the desktop.
    for screen, wanted in [("800x600", (640, 480)), ("1920x1080", (1280, 960)),
                           ("2000x1500", (1920, 1440))]:
        with XServer(screen) as server, Mixer(run, server) as mixer:
            mixer.find_window()
            if mixer.size() != wanted:
                raise Failure(f"on a {screen} desktop the window is {mixer.size()}, expected {wanted}")
            expect_screen(mixer, [], None, f"start-up screen on {screen}")


@case
def resized_window(run):
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        mixer.keys("Up")
        # xwd sees only what lies on the screen, so the window moves to its corner.
        server.run(["xdotool", "windowmove", "--sync", mixer.window, "0", "0"])
        for width, height in [(1500, 1000), (1000, 700), (640, 480), (1919, 1079)]:
            server.run(["xdotool", "windowsize", "--sync", mixer.window, str(width), str(height)])
            wait_for(f"a {width}x{height} window", lambda: mixer.size() == (width, height))
            expect_screen(mixer, ["Up"], (63, 23, 0), f"screen in a {width}x{height} window")
        # With no window manager to hold the minimum size, a smaller window shows the
        # picture's top left part.
        server.run(["xdotool", "windowsize", "--sync", mixer.window, "600", "400"])
        expected = run.headless(["Up"])[0].convert("RGB").crop((0, 0, 600, 400))
        wait_for("the top left of the picture in a 600x400 window",
                 lambda: mixer.size() == (600, 400) and differences(mixer.capture(), expected)[0] == 0)


@case
def full_screen(run):
    with XServer("1920x1080", window_manager=True) as server, Mixer(run, server) as mixer:
        mixer.find_window()
        windowed = mixer.size()
        mixer.keys("alt+Return")
        wait_for("full screen", lambda: mixer.size() == (1920, 1080))
        expect_screen(mixer, [], None, "full-screen start-up screen")
        mixer.keys("Up", "alt+KP_Enter")
        wait_for("the window again", lambda: mixer.size() == windowed)
        # Alt+Enter is no Enter and no key of the mixer: only Up did anything.
        expect_screen(mixer, ["Up"], (63, 23, 0), "windowed screen")


KEYSYMS = {"\u00e9": "eacute", "\u20ac": "EuroSign"}


@case
def typed_description(run):
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        mixer.keys("Up", "Insert")
        mixer.type(DESCRIPTION)
        expect_screen(mixer, ["Up", "Insert", "type:" + DESCRIPTION], (63, 23, 0), "echoed description")
        mixer.keys("BackSpace", "Return", "Down", "Insert")
        mixer.type("second")
        mixer.keys("Return")
        words = ["Up", "Insert", "type:" + DESCRIPTION, "BackSpace", "Return", "Down", "Insert",
                 "type:second", "Return"]
        expect_screen(mixer, words, (63, 23, 63), "status line after two saves")
        mixer.keys("End")
        if mixer.wait_exit() != 0:
            raise Failure(f"End gave status {mixer.process.returncode}: {mixer.error_text()}")
        expected = run.headless_log(words + ["End"])
        if run.window_log() != expected:
            raise Failure(f"COLORS.TXT is {run.window_log()!r}, expected {expected!r}")
        if expected.count(b"\r\n") != 9:
            raise Failure(f"the headless log does not hold two records: {expected!r}")


def expect_closed_log(run, mixer, words):
    status = mixer.wait_exit()
    if status != 0:
        raise Failure(f"status {status}, expected 0: {mixer.error_text()}")
    expected = run.headless_log(words + ["quit"])
    if run.window_log() != expected:
        raise Failure(f"COLORS.TXT is {run.window_log()!r}, expected {expected!r}")


@case
def window_closed_during_prompt(run):
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        mixer.keys("Up", "Insert")
        mixer.type("half typed")
        words = ["Up", "Insert", "type:half typed"]
        expect_screen(mixer, words, (63, 23, 0), "echo so far")
        server.run([run.options.probe, "close", mixer.window])
        expect_closed_log(run, mixer, words)


@case
def window_closed_while_editing(run):
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        mixer.keys("Down")
        expect_screen(mixer, ["Down"], (63, 23, 62), "screen after Down")
        server.run([run.options.probe, "close", mixer.window])
        expect_closed_log(run, mixer, ["Down"])


@case
def quit_signals(run):
    # Each signal acts as End, also while the description is being typed.
    for number, window_keys, typed, words in [
            (signal.SIGTERM, ["Up"], None, ["Up"]),
            (signal.SIGINT, ["Insert"], "by sigint", ["Insert", "type:by sigint"]),
            (signal.SIGHUP, ["Right", "Insert"], "by sighup", ["Right", "Insert", "type:by sighup"]),
            (signal.SIGTERM, ["Insert"], "by sigterm", ["Insert", "type:by sigterm"])]:
        with XServer() as server, Mixer(run, server) as mixer:
            mixer.find_window()
            mixer.keys(*window_keys)
            if typed:
                mixer.type(typed)
            expect_screen(mixer, words, False, f"screen before {number.name}")
            mixer.process.send_signal(number)
            try:
                expect_closed_log(run, mixer, words)
            except Failure as failure:
                raise Failure(f"{number.name}: {failure}")


@case
def display_lost(run):
    # The X server gone, or the window destroyed by another client: the run ends as if
    # the window had been closed, entry so far saved, but with the reason and status 1.
    losses = [
        ("the server killed", lambda server, mixer: server.processes[0].kill(),
         "vgamix: lost the display: the connection to the X server "),
        ("the window destroyed", lambda server, mixer: server.run([run.options.probe, "destroy", mixer.window]),
         "vgamix: lost the display: the window was destroyed"),
    ]
    for name, lose, message in losses:
        for window_keys, typed, words in [(["Up", "Insert"], "half typed", ["Up", "Insert", "type:half typed"]),
                                          (["Down"], None, ["Down"])]:
            with XServer() as server, Mixer(run, server) as mixer:
                mixer.find_window()
                mixer.keys(*window_keys)
                if typed:
                    mixer.type(typed)
                expect_screen(mixer, words, False, f"screen before {name}")
                lose(server, mixer)
                status = mixer.wait_exit()
                text = mixer.error_text()
                if status != 1 or not text.startswith(message) or text.count("\n") != 1:
                    raise Failure(f"{name} after {words}: status {status}, standard error {text!r}")
                expected = run.headless_log(words + ["quit"])
                if run.window_log() != expected:
                    raise Failure(f"{name} after {words}: COLORS.TXT is {run.window_log()!r}, "
                                  f"expected {expected!r}")


@case
def killed_after_save(run):
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        mixer.keys("Insert")
        mixer.type("first")
        mixer.keys("Return", "Up", "Insert")
        mixer.type("second")
        mixer.keys("Return")
        words = ["Insert", "type:first", "Return", "Up", "Insert", "type:second", "Return"]
        # The status line is back only once the save is over.
        expect_screen(mixer, words, (63, 23, 0), "status line after the saves")
        mixer.process.kill()
        mixer.process.wait()
        expected = run.headless_log(words + ["End"])
        if run.window_log() != expected:
            raise Failure(f"after kill -9 COLORS.TXT is {run.window_log()!r}, expected {expected!r}")


def expect_failure(mixer, message):
    status = mixer.wait_exit()
    text = mixer.error_text()
    if status != 1:
        raise Failure(f"status {status}, expected 1; standard error: {text!r}")
    if not any(line.startswith(message) and len(line) > len(message) for line in text.splitlines()):
        raise Failure(f"standard error {text!r} has no line '{message}<reason>'")


@case
def no_display(run):
    with XServer() as server:
        env = dict(server.env)
        env.pop("DISPLAY")
        with Mixer(run, server, env) as mixer:
            expect_failure(mixer, "vgamix: cannot open a window: ")
        if os.path.exists(os.path.join(run.window_folder, "COLORS.TXT")):
            raise Failure("COLORS.TXT was created although no window could be opened")
        # A display that is not there: Xvfb -displayfd takes the lowest free numbers,
        # so one far above them stays free while the other tests run.
        env["DISPLAY"] = ":" + str(next(n for n in range(900, 1000)
                                        if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                                        and not os.path.exists(f"/tmp/.X{n}-lock")))
        with Mixer(run, server, env) as mixer:
            expect_failure(mixer, "vgamix: cannot open a window: ")


@case
def unwritable_folder(run):
    os.chmod(run.window_folder, 0o555)
    try:
        probe = os.path.join(run.window_folder, "probe")
        try:
            open(probe, "w").close()
            os.remove(probe)
            print("skipped: this user can write into a read-only folder")
            return SKIPPED
        except PermissionError:
            pass
        with XServer() as server, Mixer(run, server) as mixer:
            expect_failure(mixer, "vgamix: cannot create COLORS.TXT: ")
    finally:
        os.chmod(run.window_folder, 0o755)


@case
def unusable_log(run):
    # Only a regular file in the folder is written: a link or a pipe under the name ends
    # the run at once, the pipe included (opened as a file, it would wait for a reader).
    for make, message in [
            (lambda path: os.mkdir(path), "vgamix: cannot create COLORS.TXT: Is a directory"),
            (lambda path: os.symlink("/dev/full", path), "vgamix: cannot create COLORS.TXT: Is a symbolic link"),
            (lambda path: os.mkfifo(path), "vgamix: cannot create COLORS.TXT: Is a named pipe")]:
        path = os.path.join(run.window_folder, "COLORS.TXT")
        if os.path.isdir(path) and not os.path.islink(path):
            os.rmdir(path)
        elif os.path.lexists(path):
            os.remove(path)
        make(path)
        with XServer() as server, Mixer(run, server) as mixer:
            expect_message(mixer, message)


def expect_message(mixer, message):
    """The run ends with status 1 and exactly `message` on standard error."""
    status = mixer.wait_exit()
    text = mixer.error_text()
    if status != 1 or text != message + "\n":
        raise Failure(f"status {status}, standard error {text!r}; expected 1 and {message!r}")


@case
def second_copy(run):
    # A second copy in the folder of a running one refuses to start and touches nothing;
    # the first goes on and keeps every record.
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        mixer.keys("Insert")
        mixer.type("first")
        mixer.keys("Return")
        words = ["Insert", "type:first", "Return"]
        expect_screen(mixer, words, None, "status line after the save")
        before = run.window_log()
        refusal = "vgamix: COLORS.TXT is in use by another vgamix\n"
        for command in ([run.options.vgamix], [run.options.headless, "--dir", run.window_folder, "End"]):
            second = subprocess.run(command, cwd=run.window_folder, env=server.env, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=WAIT)
            if second.returncode != 1 or second.stderr.decode(errors="replace") != refusal:
                raise Failure(f"{os.path.basename(command[0])} beside a running copy: status "
                              f"{second.returncode}, standard error {second.stderr!r}")
            if run.window_log() != before or os.path.lexists(os.path.join(run.window_folder, "COLORS.BAK")):
                raise Failure(f"{os.path.basename(command[0])} touched the log of the running copy")
        words += ["Up", "Insert", "type:second", "Return"]
        mixer.keys("Up", "Insert")
        mixer.type("second")
        mixer.keys("Return", "End")
        if mixer.wait_exit() != 0:
            raise Failure(f"the first copy ended with status {mixer.process.returncode}: {mixer.error_text()}")
        expected = run.headless_log(words + ["End"])
        if run.window_log() != expected:
            raise Failure(f"COLORS.TXT is {run.window_log()!r}, expected {expected!r}")


@case
def vanished_log(run):
    # A log deleted or renamed away under the running program is no log: the next save,
    # or End, says so.
    path = os.path.join(run.window_folder, "COLORS.TXT")
    for name, act, keys in [
            ("deleted", lambda: os.remove(path), ["Insert", "x", "Return"]),
            ("renamed away", lambda: os.rename(path, path + ".old"), ["End"])]:
        with XServer() as server, Mixer(run, server) as mixer:
            mixer.find_window()
            # The first frame is shown once the log's first line is on the disk.
            expect_screen(mixer, [], None, "start-up screen")
            act()
            mixer.keys(*keys)
            try:
                expect_message(mixer, "vgamix: COLORS.TXT was removed while it was open")
            except Failure as failure:
                raise Failure(f"{name}: {failure}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--vgamix")
    parser.add_argument("--headless")
    parser.add_argument("--probe")
    parser.add_argument("--work", default=tempfile.gettempdir())
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    if options.case not in CASES:
        parser.error(f"unknown case {options.case}; cases: {', '.join(CASES)}")
    run = Run(options, options.case)
    try:
        status = CASES[options.case](run)
    except Failure as failure:
        print(f"FAILED {options.case}: {failure}", file=sys.stderr)
        return 1
    if status == SKIPPED:
        return SKIPPED
    print(f"passed {options.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
