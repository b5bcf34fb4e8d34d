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
from driver import Driver, Session, run_program  # noqa: E402


class HeadlessSession(Session):
    def __init__(self, driver):
        super().__init__(driver)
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
        shutil.copytree(self.driver.files_folder(), folder)
        png = os.path.join(scratch, "screen.png")
        status, _output, error = self.run(folder, png)
        if status != 0:
            raise Failure(f"vgamix-headless {' '.join(self.words)}: status {status}, {error.decode(errors='replace')}")
        return folder, png

    def capture(self):
        from PIL import Image
        with Image.open(self.rehearse()[1]) as screen:
            return screen.convert("RGB"), None

    def run(self, folder, png=None):
        return run_program(self.driver.command() + ["--dir", folder] + (["--png", png] if png else []) + self.words,
                           folder)

    def expect_failure(self, message):
        self.status, _output, error = self.run(self.driver.files_folder())
        text = error.decode(errors="replace")
        if self.status != 1 or not text.startswith(message) or len(text.strip()) <= len(message):
            raise Failure(f"status {self.status}, standard error {text!r}; expected 1 and '{message}<reason>'")

    def expect_exit(self, status):
        self.status, _output, error = self.run(self.driver.files_folder())
        if self.status != status:
            raise Failure(f"status {self.status}, expected {status}: {error.decode(errors='replace')}")

    def __exit__(self, *exception):
        self.driver.live = None


class HeadlessDriver(Driver):
    home = "headless"
    close_ways = ["quit"]  # the key word of a closed window

    def __init__(self, options, name):
        super().__init__(options, name)
        self.live = None

    def command(self):
        return [self.options.headless]

    def start(self):
        self.live = HeadlessSession(self)
        return self.live

    def expect_file(self, name, expected, label):
        live = self.live is not None and self.live.status is None
        expect_file_in(self.live.rehearse()[0] if live else self.files_folder(), name, expected, label)


CASES = Cases()
add_conformance_cases(CASES, HeadlessDriver.home)

if __name__ == "__main__":
    sys.exit(main(CASES, lambda parser: parser.add_argument("--headless"), HeadlessDriver))
