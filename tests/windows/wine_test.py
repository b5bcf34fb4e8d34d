#!/usr/bin/python3
"""vgamix.exe under Wine in a real X server.

The suite shares one Xvfb, one scratch Wine prefix and one wineserver: the fixture
`setup` makes them once a test run, `cleanup` ends them. The cases take turns on
the one display; each starts the program in a folder of its own, drives it with
xdotool, captures its window with xwd and compares it, pixel for pixel, with
vgamix-headless's render of the same keys, and COLORS.TXT byte for byte with the one
the headless run writes.

    wine_test.py --exe P --headless P --probe P --work DIR CASE
    wine_test.py --work DIR --fixture setup|cleanup
    wine_test.py --list
"""

import json
import os
import shutil
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import key_sequences as shared_keys  # noqa: E402
from screens import DESCRIPTION, WAIT, Failure, wait_for  # noqa: E402
from xwindow import (SKIPPED, Mixer, Run, XServer, expect_closed_log, expect_full_screen_toggle,  # noqa: E402
                     expect_every_record_kept, expect_screen, run_case)
from xserver import XServerError, start_xvfb  # noqa: E402

SCREEN = "1920x1080"
SCREEN_SIZE = (1920, 1080)
# The client area on that screen: twice 640 x 480, the largest multiple that fits.
WINDOW_SIZE = (1280, 960)
SYSTEM_LIBRARIES = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"}
SIZE_LIMIT = 256 * 1024

# Wine's NumLock state goes wrong when xdotool toggles it: those rows are left out.
KEY_SEQUENCES = [row for row in shared_keys.key_sequences() if "Num_Lock" not in row[0]]

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


# ---------------------------------------------------------------------------------
# The suite's display, prefix and wineserver


def state_path(work):
    return os.path.join(work, "suite.json")


def wine_env(base, prefix):
    env = dict(base, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def end_suite(work):
    """Ends what a setup left: the wineserver with every Wine process, the X server and
    the prefix."""
    try:
        with open(state_path(work)) as file:
            state = json.load(file)
    except (OSError, ValueError):
        state = None
    prefix = os.path.join(work, "prefix")
    if os.path.isdir(prefix):
        # -k asks the server to end, -w waits until it has: a new prefix made at once
        # could otherwise meet the old server.
        for option in ("-k", "-w"):
            subprocess.run(["wineserver", option], env=wine_env(os.environ, prefix), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT)
    if state is not None:
        try:
            with open(f"/proc/{state['xvfb']}/cmdline", "rb") as cmdline:
                ours = cmdline.read().startswith(b"Xvfb\0")
            if ours:
                os.kill(state["xvfb"], signal.SIGTERM)
        except OSError:
            pass
        os.remove(state_path(work))
    shutil.rmtree(prefix, ignore_errors=True)


def setup(work):
    os.makedirs(work, exist_ok=True)
    end_suite(work)
    try:
        server, display = start_xvfb(SCREEN, timeout=WAIT, detached=True)
    except XServerError as error:
        raise Failure(str(error))
    with open(state_path(work), "w") as file:
        json.dump({"display": display, "xvfb": server.pid}, file)
    prefix = os.path.join(work, "prefix")
    env = wine_env(dict(os.environ, DISPLAY=display), prefix)
    os.makedirs(prefix)
    # Kept until cleanup, so each run of the program starts warm. What Wine leaves
    # running must not hold a pipe of ours (or ctest's), or the wait for it never ends.
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=WAIT)
    log_path = os.path.join(work, "wineboot.log")
    with open(log_path, "wb") as log:
        boot = subprocess.run(["wine", "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                              stderr=log, timeout=180)
    if boot.returncode != 0:
        with open(log_path, "rb") as log:
            raise Failure(f"wineboot failed: {log.read().decode(errors='replace')}")


class WineRun(Run):
    """A case's folders, and the suite's display and prefix."""

    def __init__(self, options, name):
        super().__init__(options, name)
        self.prefix = os.path.join(options.work, "prefix")

    def server(self):
        try:
            with open(state_path(self.options.work)) as file:
                display = json.load(file)["display"]
        except (OSError, ValueError, KeyError):
            raise Failure("the suite's display is missing: run the fixture setup first")
        server = XServer(display=display)
        server.env = wine_env(server.env, self.prefix)
        return server

    def mixer(self, server, folder=None):
        return WineMixer(self, server, command=["wine", self.options.exe], folder=folder)


class WineMixer(Mixer):
    def stop(self):
        # A killed Wine program can hold up the next start for seconds: one still
        # running is closed as a user would close it, and killed only if that fails.
        if self.process.poll() is None and self.window is not None:
            self.server.run([self.run.options.probe, "close", self.window], check=False)
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                pass
        super().stop()

    def type(self, text):
        # Wine takes no key for a character off the keyboard that a key was bound to
        # beforehand, only xdotool's own binding of a key for the moment it types it.
        self.server.run(["xdotool", "windowfocus", "--sync", self.window])
        self.server.run(["xdotool", "type", "--delay", "40", text])


def find_message_box(mixer):
    """The message box "vgamix" that a failure shows, once the program's window is gone."""
    def shown():
        if mixer.process.poll() is not None:
            raise Failure(f"vgamix ended with status {mixer.process.returncode} before its message box: "
                          f"{mixer.error_text()}")
        found = mixer.server.run(["xdotool", "search", "--onlyvisible", "--name", "^vgamix$"],
                                 check=False).split()
        found = [window for window in found if window != mixer.window]
        return found[0] if len(found) == 1 else None
    return wait_for("the message box", shown)


def expect_failure(run, mixer, message, reason=True):
    """The message (with a reason after it, unless `reason` is false) on standard error
    and in a message box; Enter dismisses the box and the program ends with status 1."""
    box = find_message_box(mixer)
    subprocess.run(["xwd", "-id", box, "-silent", "-out", os.path.join(run.folder, "message.xwd")],
                   env=mixer.server.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)

    def has_message():
        return any(line.startswith(message) and len(line) > len(message) if reason else line == message
                   for line in mixer.error_text().splitlines())

    # Wine may pass standard error on a moment after the box is up.
    try:
        wait_for("the message on standard error", has_message, timeout=5)
    except Failure:
        raise Failure(f"standard error {mixer.error_text()!r} has no line "
                      f"'{message}{'<reason>' if reason else ''}'") from None
    text = mixer.error_text()
    mixer.server.run(["xdotool", "windowfocus", "--sync", box])
    mixer.server.run(["xdotool", "key", "Return"])
    status = mixer.wait_exit()
    if status != 1:
        raise Failure(f"status {status}, expected 1; standard error: {text!r}")


def read(path):
    with open(path, "rb") as file:
        return file.read()


# ---------------------------------------------------------------------------------
# Cases


@case
def imports(run):
    """One file that needs nothing but Windows' own libraries."""
    size = os.path.getsize(run.options.exe)
    if size > SIZE_LIMIT:
        raise Failure(f"vgamix.exe is {size} bytes, more than {SIZE_LIMIT}")
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", run.options.exe], stdin=subprocess.DEVNULL,
                          capture_output=True, check=True, timeout=WAIT).stdout.decode()
    libraries = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
    if not libraries or not libraries <= SYSTEM_LIBRARIES:
        raise Failure(f"vgamix.exe imports {sorted(libraries)}; only {sorted(SYSTEM_LIBRARIES)} may be")


@case
def command_line(run):
    """--help and --version inform, anything else is bad usage; none of them opens a
    window or touches the log."""
    server = run.server()
    usage = b"Usage: vgamix [--help | --version]\n"
    for arguments, status, output, error in [
            (["--help"], 0, usage, b""), (["--version"], 0, b"vgamix ", b""),
            (["--bogus"], 2, b"", usage), (["--help", "--version"], 2, b"", usage)]:
        result = subprocess.run(["wine", run.options.exe] + arguments, cwd=run.window_folder, env=server.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if (result.returncode != status or not result.stdout.startswith(output) or
                (error and result.stderr != error) or bool(output) != bool(result.stdout)):
            raise Failure(f"vgamix.exe {' '.join(arguments)}: status {result.returncode}, standard output "
                          f"{result.stdout[:80]!r}, standard error {result.stderr!r}")
    if os.listdir(run.window_folder):
        raise Failure(f"the command line left {os.listdir(run.window_folder)} behind")


@case
def key_sequences(run):
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        if mixer.size() != WINDOW_SIZE:
            raise Failure(f"on a {SCREEN} screen the window is {mixer.size()}, expected {WINDOW_SIZE}")
        expect_screen(mixer, [], None, "start-up screen")
        mixer.keys("End")
        if mixer.wait_exit() != 0:
            raise Failure(f"End gave status {mixer.process.returncode}: {mixer.error_text()}")
    for window_keys, words, levels in KEY_SEQUENCES:
        with run.mixer(server) as mixer:
            mixer.find_window()
            mixer.keys(*window_keys.split())
            expect_screen(mixer, words.split(), levels, f"screen after {window_keys}")


@case
def resized_window(run):
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        mixer.keys("Up")
        # xwd sees only what lies on the screen, so the window moves to its corner.
        server.run(["xdotool", "windowmove", "--sync", mixer.window, "0", "0"])
        # Wine keeps a framed window within the screen, so the tallest is 1061 high.
        for width, height in [(1500, 1000), (1000, 700), (640, 480), (1919, 1061)]:
            server.run(["xdotool", "windowsize", "--sync", mixer.window, str(width), str(height)])
            wait_for(f"a {width}x{height} window", lambda: mixer.size() == (width, height))
            expect_screen(mixer, ["Up"], (63, 23, 0), f"screen in a {width}x{height} window")


@case
def full_screen(run):
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        expect_full_screen_toggle(mixer, SCREEN_SIZE, WINDOW_SIZE)


@case
def typed_description(run):
    server = run.server()
    words = ["Up", "Insert", "type:" + DESCRIPTION, "BackSpace", "Return", "Down", "Insert", "type:second",
             "Return"]
    with run.mixer(server) as mixer:
        mixer.find_window()
        mixer.keys("Up", "Insert")
        mixer.type(DESCRIPTION)
        expect_screen(mixer, words[:3], (63, 23, 0), "echoed description")
        mixer.keys("BackSpace", "Return", "Down", "Insert")
        mixer.type("second")
        mixer.keys("Return")
        expect_screen(mixer, words, (63, 23, 63), "status line after two saves")
        mixer.keys("End")
        if mixer.wait_exit() != 0:
            raise Failure(f"End gave status {mixer.process.returncode}: {mixer.error_text()}")
    expected = run.headless_log(words + ["End"])
    if run.window_log() != expected:
        raise Failure(f"COLORS.TXT is {run.window_log()!r}, expected {expected!r}")
    if expected.count(b"\r\n") != 9 or b"\x82" not in expected:
        raise Failure(f"the headless log does not hold the two records with the accent: {expected!r}")
    # The next start adds that log's records to COLORS.BAK and begins a new one.
    with run.mixer(server) as mixer:
        mixer.find_window()
        mixer.keys("End")
        if mixer.wait_exit() != 0:
            raise Failure(f"End gave status {mixer.process.returncode}: {mixer.error_text()}")
    backup = os.path.join(run.window_folder, "COLORS.BAK")
    if not os.path.exists(backup) or read(backup) != expected:
        raise Failure("the restart did not add the log's records to COLORS.BAK")
    if run.window_log() != b"'\r\n":
        raise Failure(f"after the restart COLORS.TXT is {run.window_log()!r}")


@case
def three_runs(run):
    expect_every_record_kept(run, run.server())


@case
def window_closed(run):
    # Closing acts as End, also during the prompt, where it saves what was typed.
    server = run.server()
    for label, keys, typed, close in [
            ("closed during the prompt", ["Up", "Insert"], "half typed", "button"),
            ("Alt+F4 during the prompt", ["Right", "Insert"], "by alt f4", "alt+F4"),
            ("closed while editing", ["Down"], None, "button")]:
        words = keys + (["type:" + typed] if typed else [])
        with run.mixer(server) as mixer:
            mixer.find_window()
            mixer.keys(*keys)
            if typed:
                mixer.type(typed)
            expect_screen(mixer, words, False, f"screen before {label}")
            if close == "button":
                server.run([run.options.probe, "close", mixer.window])
            else:
                mixer.keys(close)
            try:
                expect_closed_log(run, mixer, words)
            except Failure as failure:
                raise Failure(f"{label}: {failure}")


@case
def second_copy(run):
    """A second copy in the same folder stops before it touches the log."""
    server = run.server()
    words = ["Insert", "type:kept", "Return"]
    with run.mixer(server) as first:
        first.find_window()
        first.keys("Insert")
        first.type("kept")
        first.keys("Return")
        expect_screen(first, words, None, "status line after the save")
        log = run.window_log()
        if log != run.headless_log(words + ["End"]):
            raise Failure(f"COLORS.TXT after the save is {log!r}")
        with run.mixer(server) as second:
            second.window = first.window
            expect_failure(run, second, "vgamix: COLORS.TXT is in use by another vgamix", reason=False)
        if run.window_log() != log or os.path.exists(os.path.join(run.window_folder, "COLORS.BAK")):
            raise Failure("the second copy touched the log")
        first.keys("End")
        if first.wait_exit() != 0:
            raise Failure(f"the first copy ended with status {first.process.returncode}")
    if run.window_log() != log:
        raise Failure(f"COLORS.TXT after End is {run.window_log()!r}, expected {log!r}")


class Mount:
    """A tmpfs mounted on `folder` for one case; root only."""

    def __init__(self, folder, options):
        self.folder = folder
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder],
                                stdin=subprocess.DEVNULL, capture_output=True)
        self.mounted = result.returncode == 0
        self.error = result.stderr.decode(errors="replace").strip()

    def remount(self, options):
        subprocess.run(["mount", "-o", "remount," + options, self.folder], stdin=subprocess.DEVNULL,
                       capture_output=True, check=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.mounted:
            subprocess.run(["umount", "-l", self.folder], stdin=subprocess.DEVNULL, capture_output=True)


def mounted_or_skip(mount):
    if os.geteuid() != 0 or not mount.mounted:
        print(f"skipped: cannot mount a tmpfs here ({mount.error or 'not root'})")
        return False
    return True


@case
def read_only_folder(run):
    words = ["Up", "Insert", "type:earlier", "Return"]
    earlier = run.headless_log(words + ["End"])
    with Mount(run.window_folder, "size=64k") as mount:
        if not mounted_or_skip(mount):
            return SKIPPED
        with open(os.path.join(run.window_folder, "COLORS.TXT"), "wb") as log:
            log.write(earlier)
        mount.remount("ro")
        with run.mixer(run.server()) as mixer:
            expect_failure(run, mixer, "vgamix: cannot create COLORS.BAK: ")
        if run.window_log() != earlier:
            raise Failure(f"COLORS.TXT on the read-only folder became {run.window_log()!r}")


@case
def full_disk(run):
    """The save that finds the disk full is taken back whole; the earlier ones stay."""
    page = 4096
    record = run.headless_log(["Insert", "Return", "End"])[len(b"'\r\n"):]
    fitting = (page - len(b"'\r\n")) // len(record)
    with Mount(run.window_folder, "size=256k") as mount:
        if not mounted_or_skip(mount):
            return SKIPPED
        with run.mixer(run.server()) as mixer:
            mixer.find_window()
            log = os.path.join(run.window_folder, "COLORS.TXT")
            wait_for("the new log", lambda: os.path.exists(log) and os.path.getsize(log) == 3)
            # Every page but the log's first is taken, so the save after the last one
            # that fits there meets a full disk.
            with open(os.path.join(run.window_folder, "filler"), "wb", buffering=0) as filler:
                for chunk in (65536, page, 1):
                    try:
                        while filler.write(b"\0" * chunk) > 0:
                            pass
                    except OSError:
                        pass
            mixer.keys(*["Insert", "Return"] * (fitting + 1))
            expect_failure(run, mixer, "vgamix: cannot write COLORS.TXT: ")
        expected = run.headless_log(["Insert", "Return"] * fitting + ["End"])
        if run.window_log() != expected:
            raise Failure(f"after the full disk COLORS.TXT holds {len(run.window_log())} bytes, expected the "
                          f"{fitting} whole records that fit ({len(expected)} bytes)")


def main():
    if "--fixture" in sys.argv:
        def value(name):
            return sys.argv[sys.argv.index(name) + 1]
        work, fixture = value("--work"), value("--fixture")
        try:
            setup(work) if fixture == "setup" else end_suite(work)
        except (Failure, subprocess.SubprocessError, OSError) as failure:
            print(f"FAILED {fixture}: {failure}", file=sys.stderr)
            return 1
        print(f"passed {fixture}")
        return 0
    return run_case(CASES, lambda parser: parser.add_argument("--exe"), WineRun)


if __name__ == "__main__":
    sys.exit(main())
