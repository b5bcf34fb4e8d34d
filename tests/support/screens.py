"""What every home's tests compare against: the in-memory mixer (vgamix-headless).

The headless render and log of a home's keys (the key sequences each home must pass
are in key_sequences.py), and the pixel comparison of a home's picture with that render.
"""

import os
import subprocess
import time

from cases import Failure

WIDTH, HEIGHT = 640, 480
WAIT = 20.0  # seconds before a condition counts as never met

# The default colours of attributes 0..15 as 6-bit levels (red, green, blue), as the
# VGA BIOS loads them at a mode set.
DEFAULT_LEVELS = [
    (0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
    (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
    (63, 63, 63),
]

# A description with a CP437 letter (é, 130) and a character without a CP437 form (€).
DESCRIPTION = 'Teal, "quoted" \u00e9 \u20ac  x'


def wait_for(what, condition, timeout=WAIT, interval=0.02):
    """Polls `condition` until it returns something true; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


def level_8bit(level):
    return (level * 255 + 31) // 63


class Headless:
    """vgamix-headless runs in `folder`, leaving its renders there."""

    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.renders = 0
        os.makedirs(os.path.join(folder, "headless"), exist_ok=True)

    def render(self, words):
        """Runs the in-memory mixer; returns its screen as an indexed PIL image and the PNG."""
        from PIL import Image
        self.renders += 1
        png = os.path.join(self.folder, f"expected-{self.renders}.png")
        work = os.path.join(self.folder, "headless")
        for name in ("COLORS.TXT", "COLORS.BAK"):
            if os.path.exists(os.path.join(work, name)):
                os.remove(os.path.join(work, name))
        result = self.run(words, work, png)
        if result.returncode != 0:
            raise Failure(f"vgamix-headless {' '.join(words)}: {result.stderr.decode(errors='replace')}")
        image = Image.open(png)
        image.load()
        return image, png

    def run(self, words, folder, png=None):
        """Runs vgamix-headless in `folder` (the screen to `png`, if given); returns the
        finished process, its output as bytes."""
        command = [self.program, "--dir", folder] + (["--png", png] if png else []) + list(words)
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)

    def log(self, words):
        """The COLORS.TXT that the in-memory mixer writes for `words`."""
        self.render(words)
        return self.file("COLORS.TXT")

    def file(self, name):
        """A file that the last run left, None when it left none."""
        path = os.path.join(self.folder, "headless", name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as file:
            return file.read()


def differences(actual, expected):
    """How many pixels differ, and the box around them (None when none do)."""
    from PIL import ImageChops
    box = ImageChops.difference(actual, expected).getbbox()
    if box is None:
        return 0, None
    count = sum(1 for a, b in zip(actual.getdata(), expected.getdata()) if a != b)
    return count, box


def expect_palette(image, preview_levels):
    """The render's palette must be the default one, attribute 13 at `preview_levels`
    if given, each 6-bit level shown as (v * 255 + 31) / 63."""
    levels = list(DEFAULT_LEVELS)
    if preview_levels is not None:
        levels[13] = preview_levels
    wanted = [tuple(level_8bit(v) for v in entry) for entry in levels]
    flat = image.getpalette()[:48]
    actual = [tuple(flat[i:i + 3]) for i in range(0, 48, 3)]
    if actual != wanted:
        raise Failure(f"the in-memory render's palette is {actual}, expected {wanted}")


def expect_picture(headless, capture, words, preview_levels=None, label="screen", whole=None):
    """Waits until `capture()` (an RGB image of 640 x 480, or (None, reason)) shows what
    the headless mixer shows after `words`. preview_levels False: the palette is not
    checked. `whole()`, if given, is the image to keep when no picture was found."""
    image, png = headless.render(words)
    if preview_levels is not False:
        expect_palette(image, preview_levels)
    expected = image.convert("RGB")
    last = {}

    def matches():
        actual, reason = capture()
        last["actual"], last["reason"] = actual, reason
        return actual is not None and differences(actual, expected)[0] == 0

    try:
        wait_for(f"the {label}", matches, interval=0.05)
    except Failure:
        actual_png = png[:-len(".png")] + ".actual.png"
        if last.get("actual") is not None:
            last["actual"].save(actual_png)
            count, box = differences(last["actual"], expected)
            detail = f"{count} pixels differ within {box}"
        else:
            if whole is not None:
                whole().save(actual_png)
            detail = last.get("reason")
        raise Failure(f"{label} (headless words: {' '.join(words) or 'none'}): {detail}; expected {png}, "
                      f"actual {actual_png}")
