"""The half of a home's test driver that is the same in every home, written once.

A home's driver is a `Driver` with `start()`, and its started program a `Session` with
`keys`, `type`, `capture` and `close`; everything else below works for any home that
starts a program in a folder, and a home overrides only what its host does otherwise
(a page has no process, DOS has no standard error). A home that leaves one of the five
out fails with the method's name, not with an AttributeError in the middle of a case.

    class TerminalDriver(Driver):
        home = "terminal"
        def start(self):
            return TerminalSession(self, Program(self, [self.options.vgamix]))

    class TerminalSession(Session):
        def keys(self, *names): ...       # host_keys.host_keys(names) to the host's keys
        def type(self, text): ...
        def capture(self): ...            # (RGB image of 640 x 480, None) or (None, reason)
        def close(self, way): ...

What a driver offers the cases is in conformance.py's description.
"""

import contextlib
import os
import shutil
import subprocess

from cases import Failure, expect_file_in
from drive import SmallDrive
from screens import WAIT, Headless, expect_picture, wait_for

SECOND_COPY_MESSAGE = "vgamix: COLORS.TXT is in use by another vgamix"


def missing(owner, name):
    """The failure of a driver that lacks one of the methods each home writes."""
    home = getattr(owner, "home", None) or getattr(getattr(owner, "driver", None), "home", "?")
    raise Failure(f"the {home} home's driver has no {name}(): {type(owner).__name__} must define it")


def read_file(path):
    """The bytes of a file, None when there is none (a start may be moving it)."""
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def wait_for_bytes(path, expected, timeout=WAIT):
    """Waits until the file at `path` holds `expected` (None: until there is none);
    whether it did in time."""
    try:
        wait_for(f"{path} to hold {expected!r}", lambda: read_file(path) == expected, timeout)
        return True
    except Failure:
        return False


def run_program(command, cwd, env=None, timeout=WAIT):
    """Runs a program to its end with no standard input: (status, standard output,
    standard error), the outputs as bytes."""
    try:
        result = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(command)} did not end within {timeout:.0f} s") from None
    return result.returncode, result.stdout, result.stderr


class Program:
    """A program started in the background in `folder` (the driver's home folder by
    default), its standard error kept in a file of the case's."""

    def __init__(self, driver, command, folder=None, env=None, stderr_name="vgamix.stderr"):
        self.command = command
        self.stderr_path = os.path.join(driver.work, stderr_name)
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(command, cwd=folder or driver.home_folder, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr)

    def running(self):
        return self.process.poll() is None

    def error_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as text:
            return text.read().decode(errors="replace")

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{os.path.basename(self.command[-1])} did not end") from None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


class Session:
    """One start of the mixer. A home writes keys, type, capture and close; with a
    `program` (a Program) the exit and the failure are read from its status and
    standard error."""

    program = None

    def __init__(self, driver, program=None):
        self.driver = driver
        self.headless = driver.headless
        if program is not None:
            self.program = program

    # ---- What each home writes.
    def keys(self, *names):
        """Presses each key of the key table's names (host_keys.py translates them)."""
        missing(self, "keys")

    def type(self, text):
        missing(self, "type")

    def capture(self):
        """The screen as an RGB image of 640 x 480, with None; or None and the reason
        there is no such picture now."""
        missing(self, "capture")

    def close(self, way):
        """Ends the run as a user would, in one of the driver's close_ways."""
        missing(self, "close")

    # ---- What a home writes for the cases that need it (conformance.py's EXCEPTIONS
    # leave them out elsewhere).
    def burst(self, *names):
        """Presses the keys all at once, 0 ms apart."""
        missing(self, "burst")

    def press_keycodes(self, *chords):
        """Presses keys of the keyboard by X keycode, a chord joined by "+"."""
        missing(self, "press_keycodes")

    # ---- The same for every home.
    def press_row(self, keys, words):
        self.keys(*keys.split())

    def expect_screen(self, words, levels=None, label="screen"):
        expect_picture(self.headless, self.capture, words, levels, label)

    def expect_exit(self, status):
        found = self._program().wait_exit()
        if found != status:
            raise Failure(f"status {found}, expected {status}: {self.program.error_text()}")

    def expect_failure(self, message):
        """Status 1, and on standard error the message with a reason after it."""
        status = self._program().wait_exit()
        text = self.program.error_text()
        if status != 1:
            raise Failure(f"status {status}, expected 1; standard error: {text!r}")
        if not any(line.startswith(message) and len(line) > len(message) for line in text.splitlines()):
            raise Failure(f"standard error {text!r} has no line '{message}<reason>'")

    def stop(self):
        if self.program is not None:
            self.program.stop()

    def _program(self):
        if self.program is None:
            missing(self, "expect_exit")
        return self.program

    def __enter__(self):
        self.driver.sessions.append(self)
        return self

    def __exit__(self, *exception):
        self.stop()


class Driver:
    """One case of a home: a folder of the case's own (`work`, made anew), the folder
    where the program starts (`home_folder`), the headless reference that renders into
    `work`, and every session started, stopped at the end (cases.main calls stop)."""

    home = None  # the home's name in EXCEPTIONS
    home_folder_name = "home"
    close_ways = []  # for session.close
    help_words = []  # the home's own ways of asking for help
    bad_words = []  # words that are no usage there, beside those every home refuses

    def __init__(self, options, name):
        self.options = options
        self.name = name
        self.work = os.path.join(options.work, name)
        shutil.rmtree(self.work, ignore_errors=True)
        self.home_folder = os.path.join(self.work, self.home_folder_name)
        os.makedirs(self.home_folder)
        self.headless = Headless(options.headless, self.work)
        self.drive = None
        self.sessions = []

    # ---- What each home writes.
    def start(self):
        """A Session: the mixer started in the home folder (or on the small drive)."""
        missing(self, "start")

    def start_on_keyboard(self, layout):
        """As start(), with the host's keyboard layout `layout` (setxkbmap's name)."""
        missing(self, "start_on_keyboard")

    # ---- The same for every home.
    def files_folder(self):
        """Where the program keeps its log: the small drive while one is in use."""
        return self.drive.folder if self.drive is not None else self.home_folder

    def expect_file(self, name, expected, label):
        """The file `name` holds `expected` now (bytes; None: there is no such file)."""
        expect_file_in(self.files_folder(), name, expected, label)

    def wait_for_file(self, name, expected, label, timeout=WAIT):
        """Waits until the file `name` holds `expected`, for what another program writes."""
        path = os.path.join(self.files_folder(), name)
        if not wait_for_bytes(path, expected, timeout):
            raise Failure(f"{label}: {name} is {read_file(path)!r}, expected {expected!r}")

    def folder_contents(self):
        return sorted(os.listdir(self.files_folder()))

    def drive_folder(self):
        """The folder that a small drive is mounted on."""
        return self.home_folder

    @contextlib.contextmanager
    def small_drive(self):
        """A drive.SmallDrive where the program keeps its log, while the context lasts."""
        with SmallDrive(self.drive_folder()) as drive:
            self.drive = drive
            try:
                yield drive
            finally:
                self.drive = None

    def command(self):
        """How the program under test is started."""
        return [self.options.vgamix]

    @contextlib.contextmanager
    def command_line_environment(self):
        """The environment a run of the command line gets (a display, for a window home)."""
        yield None

    def run_command_line(self, words):
        """The program run with the words in the home folder: (status, standard output,
        standard error)."""
        with self.command_line_environment() as env:
            return run_program(self.command() + list(words), self.home_folder, env)

    def second_copies(self, first):
        """The commands of a second copy beside the session `first`, with their
        environment: [(command, env)]."""
        return [(self.command(), None)]

    def expect_second_copy_refused(self, first):
        """Each second copy stops at once with the message on standard error and status 1."""
        for command, env in self.second_copies(first):
            status, _output, error = run_program(command, self.files_folder(), env)
            if status != 1 or error.decode(errors="replace") != SECOND_COPY_MESSAGE + "\n":
                raise Failure(f"{os.path.basename(command[0])} beside a running copy: status {status}, "
                              f"standard error {error!r}")

    def stop(self):
        for session in reversed(self.sessions):
            session.stop()
        self.sessions = []
