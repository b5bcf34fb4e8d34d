"""Two homes, one folder: the first program (vgamix-saver, this machine's mixer) saves
as fast as it can while a mixer of another home starts in the same folder. What the
first acknowledged (printed once its commit had returned) must all be in COLORS.BAK
or COLORS.TXT afterwards, each once; the first stops at its next save once its log has
been moved.
"""

import os
import subprocess
import threading
import time

RECORD_START = b"'  DESCRIPTION: R"
RECORD_SIZE = 160  # a record of the levels 63 23 63 and a description "R000000"


class Saver:
    """vgamix-saver running in `folder`, its acknowledgements read as they come."""

    def __init__(self, program, folder, count=1000000):
        self.process = subprocess.Popen([program, str(count)], cwd=folder, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.acknowledged = []
        self.started = threading.Event()
        self.errors = ""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            line = line.strip()
            if line == "started":
                self.started.set()
            elif line.isdigit():
                self.acknowledged.append(int(line))

    def wait_for(self, count, timeout=30):
        """Until `count` records are acknowledged; False if the saver ended first."""
        deadline = time.monotonic() + timeout
        while len(self.acknowledged) < count:
            if self.process.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.005)
        return True

    def wait_end(self, timeout=60):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.reader.join(timeout=10)
        self.errors = self.process.stderr.read()
        return status

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.wait_end()


class AcknowledgementFile:
    """What SAVER.COM, the DOS mixer that saves as fast as it can, acknowledged: the
    numbers in the ACKS.TXT it keeps beside its log."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "ACKS.TXT")

    @property
    def acknowledged(self):
        try:
            with open(self.path, "rb") as acks:
                lines = acks.read().split(b"\n")
        except FileNotFoundError:
            return []
        return [int(line) for line in lines if len(line) == 6 and line.isdigit()]

    def wait_for(self, count, timeout=60):
        deadline = time.monotonic() + timeout
        while len(self.acknowledged) < count:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True


def descriptions(contents):
    """The numbers of the saver's records in a log; None when it is not a whole log of them."""
    if contents in (b"", b"'"):
        return []
    if not contents.startswith(b"'\r\n"):
        return None
    numbers = []
    for at in range(3, len(contents), RECORD_SIZE):
        one = contents[at:at + RECORD_SIZE]
        if len(one) != RECORD_SIZE or not one.startswith(RECORD_START):
            return None
        numbers.append(int(one[len(RECORD_START):len(RECORD_START) + 6]))
    return numbers


def check(folder, saver, label):
    """Failures, and the figures line for the run."""
    failures = []
    kept = []
    for name in ("COLORS.BAK", "COLORS.TXT"):
        path = os.path.join(folder, name)
        contents = open(path, "rb").read() if os.path.exists(path) else b""
        numbers = descriptions(contents)
        if numbers is None:
            failures.append(f"{label}: {name} is not a whole log of the saver's records ({len(contents)} bytes)")
            numbers = []
        kept += numbers
    counts = {}
    for number in kept:
        counts[number] = counts.get(number, 0) + 1
    lost = [number for number in saver.acknowledged if number not in counts]
    doubled = [number for number, times in counts.items() if times > 1]
    if lost:
        failures.append(f"{label}: {len(lost)} acknowledged records lost, the first {lost[:5]}")
    if doubled:
        failures.append(f"{label}: {len(doubled)} records kept twice, the first {doubled[:5]}")
    figures = (f"{label}: {len(saver.acknowledged)} records acknowledged, {len(kept)} kept, {len(lost)} lost, "
               f"{len(doubled)} doubled")
    return failures, figures
