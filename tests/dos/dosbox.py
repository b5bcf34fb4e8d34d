"""DOSBox under a private Xvfb, driven by real key presses through xdotool.

Keys go through DOSBox's emulated keyboard (IRQ 1 and the BIOS buffer), screens come
back as Ctrl+F5 captures: palettised PNGs whose indices are the attributes and whose
palette is the DAC as DOSBox shows it.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import XServerError, die_with_parent, start_xvfb, stop_process  # noqa: E402
from xwindow import parse_xwd  # noqa: E402

DOSBOX = "dosbox"
WINDOW_TIMEOUT = 20.0


class DosBoxError(Exception):
    pass


def conf_text(folder, capture_folder, autoexec_lines, cycles):
    """With no `folder`, DOSBox starts at its own Z:\\> prompt, for what is typed there."""
    if folder is None:
        autoexec = "\n".join(autoexec_lines)
    else:
        autoexec = "\n".join(["@echo off", 'mount c "%s"' % folder, "c:"] + autoexec_lines + ["exit"])
    return f"""[sdl]
fullscreen=false
output=surface
usescancodes=true
autolock=false
waitonerror=false

[dosbox]
machine=svga_s3
captures={capture_folder}
memsize=4

[render]
frameskip=0
aspect=false
scaler=none

[cpu]
core=normal
cputype=auto
cycles=fixed {cycles}

[mixer]
nosound=true

[midi]
mpu401=none
mididevice=none

[sblaster]
sbtype=none
oplmode=none

[gus]
gus=false

[speaker]
pcspeaker=false
tandy=off
disney=false

[joystick]
joysticktype=none

[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled

[dos]
xms=false
ems=false
umb=false
keyboardlayout=none

[ipx]
ipx=false

[autoexec]
{autoexec}
"""


class Xvfb:
    """A private X server for one DOSBox run."""

    def __init__(self):
        try:
            self.process, self.display = start_xvfb("1024x768")
        except XServerError as error:
            raise DosBoxError(str(error))

    def answers(self):
        probe = subprocess.run(["xdotool", "getmouselocation"], env=dict(os.environ, DISPLAY=self.display),
                               capture_output=True, timeout=10)
        return probe.returncode == 0

    def close(self):
        stop_process(self.process)


class DosBox:
    """One DOSBox run in `folder` (mounted as C:; None: nothing mounted, the prompt
    waiting) under its own Xvfb."""

    def __init__(self, folder, autoexec_lines, cycles=30000):
        self.folder = folder
        self.scratch = tempfile.mkdtemp(prefix="vgamix-dosbox-")
        self.captures = os.path.join(self.scratch, "capture")
        os.mkdir(self.captures)
        self.conf = os.path.join(self.scratch, "dosbox.conf")
        with open(self.conf, "w") as out:
            out.write(conf_text(folder, self.captures, autoexec_lines, cycles))
        self.xvfb = None
        self.process = None
        self.log = open(os.path.join(self.scratch, "dosbox.log"), "w")
        self._taken = set()
        try:
            self.xvfb = Xvfb()
            if not self.xvfb.answers():
                raise DosBoxError("Xvfb on %s does not answer" % self.xvfb.display)
            self.env = dict(os.environ, DISPLAY=self.xvfb.display, HOME=self.scratch, SDL_AUDIODRIVER="dummy")
            self.process = subprocess.Popen([DOSBOX, "-conf", self.conf], env=self.env, stdout=self.log,
                                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                            preexec_fn=die_with_parent)
            self.window = self._find_window()
        except BaseException:
            self.close()
            raise

    def _xdotool(self, *words, timeout=10):
        return subprocess.run(["xdotool", *words], env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def _find_window(self):
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise DosBoxError("DOSBox ended before its window appeared (%s)" % self.log_text())
            found = self._xdotool("search", "--class", "dosbox")
            windows = found.stdout.split()
            for window in windows:
                # SDL 1.2 makes a hidden helper window too: take the one that maps.
                if self._xdotool("windowfocus", "--sync", window, timeout=3).returncode == 0:
                    return window
            time.sleep(0.1)
        raise DosBoxError("no DOSBox window within %.0f s (%s)" % (WINDOW_TIMEOUT, self.log_text()))

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as log:
            return log.read().strip()[-500:]

    def keys(self, *names, delay=40):
        """Presses and releases each xdotool key name in turn."""
        if names:
            result = self._xdotool("key", "--delay", str(delay), *names)
            if result.returncode != 0:
                raise DosBoxError("xdotool key failed: " + result.stderr)

    def type(self, text, delay=40):
        """Types ASCII text off the keyboard, and each character off ASCII as a DOS user
        does, by its code page 437 code on the keypad with Alt held; a character that
        code page 437 lacks cannot be typed and is left out."""
        ascii_run = ""
        for character in text + "\0":
            if character != "\0" and ord(character) < 128:
                ascii_run += character
                continue
            if ascii_run:
                result = self._xdotool("type", "--delay", str(delay), ascii_run)
                if result.returncode != 0:
                    raise DosBoxError("xdotool type failed: " + result.stderr)
                ascii_run = ""
            if character != "\0":
                try:
                    self.alt_keypad(character.encode("cp437")[0], delay)
                except UnicodeEncodeError:
                    pass

    def alt_keypad(self, code, delay=40):
        """The character `code` typed as its digits on the keypad (NumLock off) with Alt held."""
        digits = ["KP_Insert", "KP_End", "KP_Down", "KP_Next", "KP_Left", "KP_Begin", "KP_Right", "KP_Home",
                  "KP_Up", "KP_Prior"]
        for words in (["keydown", "Alt_L"], ["key", "--delay", str(delay)] + [digits[int(d)] for d in str(code)],
                      ["keyup", "Alt_L"]):
            result = self._xdotool(*words)
            if result.returncode != 0:
                raise DosBoxError("xdotool %s failed: %s" % (words[0], result.stderr))

    def capture(self, timeout=5.0):
        """Ctrl+F5, then the new PNG once DOSBox has written it whole."""
        self.keys("ctrl+F5")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for name in sorted(os.listdir(self.captures)):
                path = os.path.join(self.captures, name)
                if not name.endswith(".png") or path in self._taken:
                    continue
                try:
                    with Image.open(path) as image:
                        image.load()
                        self._taken.add(path)
                        return image.copy()
                except (OSError, SyntaxError):
                    pass  # still being written
            time.sleep(0.05)
        return None

    def wait_until(self, accept, timeout=15.0):
        """Captures until accept(image) gives None (a match) or the time is up; returns
        the last complaint, or None on a match. The retries cover only how long DOSBox
        takes to get there: a wrong screen never matches."""
        deadline = time.monotonic() + timeout
        complaint = "no capture arrived"
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return "DOSBox ended (%s)" % complaint
            image = self.capture()
            if image is not None:
                complaint = accept(image)
                if complaint is None:
                    return None
            time.sleep(0.2)
        return complaint

    def window_image(self):
        """The window as it is on the screen, in RGB, taken without a key: for screens
        where a key press would go to the program (a shell's pause)."""
        dump = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env, capture_output=True,
                              timeout=10)
        return parse_xwd(dump.stdout) if dump.returncode == 0 else None

    def wait_until_shown(self, accept, timeout=15.0):
        """As wait_until, with the window's own pixels instead of DOSBox's captures."""
        deadline = time.monotonic() + timeout
        complaint = "no picture of the window"
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return "DOSBox ended (%s)" % complaint
            image = self.window_image()
            if image is not None:
                complaint = accept(image)
                if complaint is None:
                    return None
            time.sleep(0.1)
        return complaint

    def continue_pause(self, timeout=15.0):
        """Presses space until the shell's pause lets the batch end: a key that comes
        before the pause reads the keyboard is flushed with the typeahead."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            self.keys("space")
            if self.wait_for_exit(1.0) is not None:
                break

    def wait_for_exit(self, timeout=15.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        if self.xvfb is not None:
            self.xvfb.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
