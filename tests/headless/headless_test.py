#!/usr/bin/python3
"""The headless home (vgamix-headless) through the cases every home passes.

vgamix-headless takes all of a run's keys at once, so a session here gathers the
words that the cases press and type and runs them when the run is to end (or, to see
the screen or the files meanwhile, runs the words so far in a copy of the folder). What
this checks beyond the in-memory machine's own unit tests: the key table's levels
against what the program computes, its folder and files from start to start, and its
status.

    headless_test.py --headless P --work DIR CASE
    headless_test.py --list
"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cases import Cases, Failure, expect_file_in, main  # noqa: E402
from conformance import add_conformance_cases  # noqa: E402
from drive import SmallDrive  # noqa: E402
from screens import Headless, differences, expect_palette  # noqa: E402


class Session:
    def __init__(self, driver):
        self.driver = driver
        self.words = []
        self.status = None

    def keys(self, *names):
        self.words += names

    burst = keys

    def press_row(self, keys, words):
        self.words += words.split()

    def type(self, text):
        self.words.append("type:" + text)

    def close(self, way):
        self.words.append(way)

    def rehearse(self):
        """The words so far, run in a copy of the folder: the screen and the folder."""
        scratch = tempfile.mkdtemp(prefix="vgamix-headless-", dir=self.driver.work)
        folder = os.path.join(scratch, "folder")
        shutil.copytree(self.driver.folder, folder)
        png = os.path.join(scratch, "screen.png")
        result = self.driver.program.run(self.words, folder, png)
        if result.returncode != 0:
            raise Failure(f"vgamix-headless {' '.join(self.words)}: status {result.returncode}, "
                          f"{result.stderr.decode(errors='replace')}")
        return folder, png

    def expect_screen(self, words, levels=None, label="screen"):
        from PIL import Image
        _, png = self.rehearse()
        expected, expected_png = self.driver.headless.render(words)
        if levels is not False:
            expect_palette(expected, levels)
        with Image.open(png) as actual:
            count, box = differences(actual.convert("RGB"), expected.convert("RGB"))
        if count:
            raise Failure(f"{label}: after {self.words} {count} pixels differ within {box} from {expected_png}")

    def expect_failure(self, message):
        result = self.driver.program.run(self.words, self.driver.folder)
        text = result.stderr.decode(errors="replace")
        if result.returncode != 1 or not text.startswith(message) or len(text.strip()) <= len(message):
            raise Failure(f"status {result.returncode}, standard error {text!r}; expected 1 and '{message}<reason>'")
        self.status = result.returncode

    def expect_exit(self, status):
        result = self.driver.program.run(self.words, self.driver.folder)
        if result.returncode != status:
            raise Failure(f"status {result.returncode}, expected {status}: {result.stderr.decode(errors='replace')}")
        self.status = result.returncode

    def __enter__(self):
        self.driver.live = self
        return self

    def __exit__(self, *exception):
        self.driver.live = None


class HeadlessDriver:
    home = "headless"
    close_ways = ["quit"]  # the key word of a closed window

    def __init__(self, options, name):
        self.work = os.path.join(options.work, name)
        shutil.rmtree(self.work, ignore_errors=True)
        self.folder = os.path.join(self.work, "home")
        os.makedirs(self.folder)
        self.program = Headless(options.headless, os.path.join(self.work, "reference"))
        self.headless = self.program
        self.live = None

    def start(self):
        return Session(self)

    def small_drive(self):
        return SmallDrive(self.folder)

    def expect_file(self, name, expected, label):
        folder = self.live.rehearse()[0] if self.live is not None and self.live.status is None else self.folder
        expect_file_in(folder, name, expected, label)


CASES = Cases()
add_conformance_cases(CASES, HeadlessDriver.home)

if __name__ == "__main__":
    sys.exit(main(CASES, lambda parser: parser.add_argument("--headless"), HeadlessDriver))
