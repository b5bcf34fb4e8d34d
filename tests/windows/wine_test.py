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

import io
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
from xml.etree import ElementTree

from PIL import Image

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import"))
import export_cases  # noqa: E402
import pairing  # noqa: E402
from cases import Cases, Failure, main, skip  # noqa: E402
from driver import read_file  # noqa: E402
from conformance import add_conformance_cases  # noqa: E402
from screens import WAIT, wait_for  # noqa: E402
from xwindow import (Mixer, Run, XServer, expect_full_screen_toggle, expect_resized, expect_screen,  # noqa: E402
                     expect_window_icon)
from xserver import XServerError, start_xvfb  # noqa: E402

SCREEN = "1920x1080"
SCREEN_SIZE = (1920, 1080)
# The client area on that screen: twice 640 x 480, the largest multiple that fits.
WINDOW_SIZE = (1280, 960)
SYSTEM_LIBRARIES = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"}
SIZE_LIMIT = 256 * 1024
ICON_SIZES = (16, 24, 32, 48, 64, 256)
ICON_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "icons", "hicolor")

CASES = Cases()
case = CASES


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
    log_path = os.path.join(work, "wineboot.log")
    # Wine's first boot of a new prefix now and then cannot load its own kernel32 on a
    # busy machine; a prefix made anew boots. Three tries, then the last one's words.
    for attempt in range(3):
        if attempt:
            for option in ("-k", "-w"):
                subprocess.run(["wineserver", option], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT)
            shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        # Kept until cleanup, so each run of the program starts warm. What Wine leaves
        # running must not hold a pipe of ours (or ctest's), or the wait for it never ends.
        subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=WAIT)
        with open(log_path, "wb") as log:
            boot = subprocess.run(["wine", "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=log, timeout=180)
        if boot.returncode == 0:
            return
        with open(log_path, "rb") as log:
            words = log.read().decode(errors="replace")
        print(f"wineboot failed (try {attempt + 1} of 3): {words}")
    raise Failure(f"wineboot failed: {words}")


class WineRun(Run):
    """A case's folders, and the suite's display and prefix."""

    home = "windows"
    close_ways = ["the close button", "alt+F4"]
    help_words = [["/?"], ["-?"], ["-h"]]
    bad_words = [["/?", "/?"], ["/h"], ["/??"]]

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

    def command(self):
        return ["wine", self.options.exe]

    def mixer(self, server, folder=None):
        return WineMixer(self, server, folder=folder)

    def expect_second_copy_refused(self, first):
        with self.mixer(first.server) as second:
            second.window = first.window
            expect_failure(self, second, "vgamix: COLORS.TXT is in use by another vgamix", reason=False)


class WineMixer(Mixer):
    def expect_failure(self, message):
        expect_failure(self.run, self, message)
    def stop(self):
        # A killed Wine program can hold up the next start for seconds: one still
        # running is closed as a user would close it, and killed only if that fails.
        if self.process.poll() is None and self._window is not None:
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


def expect_failure(run, mixer, message, reason=True):
    """The message (with a reason after it, unless `reason` is false) on standard error
    and in a message box; Enter dismisses the box and the program ends with status 1."""
    box = mixer.message_box()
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
    mixer.dismiss(box)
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
def resources(run):
    """What Explorer shows of the file: the icon in every size the design is drawn at,
    the version, the licence, and the manifest's DPI and long-path settings."""
    import pefile
    failures = []
    pe = pefile.PE(run.options.exe)
    resources = {entry.id: entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}

    def data(entry):
        resource = entry.directory.entries[0].data.struct
        return pe.get_data(resource.OffsetToData, resource.Size)

    groups = resources.get(pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
    icons = {entry.id: data(entry) for entry in resources[pefile.RESOURCE_TYPE["RT_ICON"]].directory.entries} \
        if pefile.RESOURCE_TYPE["RT_ICON"] in resources else {}
    if groups is None or [entry.id for entry in groups.directory.entries] != [1]:
        failures.append("no icon group 1 (the program's icon)")
    else:
        group = data(groups.directory.entries[0])
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = []
        for number in range(count):
            width, height, _colours, _reserved, _planes, bits, length, icon = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * number)
            size = width or 256
            sizes.append(size)
            image = icons.get(icon, b"")
            if (width, height) != (size % 256, size % 256) or bits != 32 or len(image) != length:
                failures.append(f"the {size}-pixel icon is not a 32-bit square image of {length} bytes")
            # Each image is the committed drawing at that size, as PNG or as a bitmap.
            drawn = Image.open(os.path.join(ICON_FOLDER, f"{size}x{size}", "vgamix.png")).convert("RGBA")
            if image.startswith(b"\x89PNG"):
                shown = Image.open(io.BytesIO(image)).convert("RGBA")
            else:
                header = struct.pack("<HHHBBBBHHII", 0, 1, 1, width, height, 0, 0, 1, 32, len(image), 22)
                shown = Image.open(io.BytesIO(header + image)).convert("RGBA")
            if shown.size != (size, size) or shown.tobytes() != drawn.tobytes():
                failures.append(f"the {size}-pixel icon is not the drawing of packaging/icons")
        if sorted(sizes) != list(ICON_SIZES):
            failures.append(f"the icon has the sizes {sorted(sizes)}, expected {list(ICON_SIZES)}")

    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    version = run.options.version
    wanted = {"ProductName": "vgamix", "FileVersion": version, "ProductVersion": version,
              "OriginalFilename": "vgamix.exe"}
    for key, value in wanted.items():
        if strings.get(key) != value:
            failures.append(f"the version's {key} is {strings.get(key)!r}, expected {value!r}")
    if not strings.get("FileDescription"):
        failures.append("the version has no FileDescription")
    if "General Public License, version 2" not in strings.get("LegalCopyright", ""):
        failures.append(f"LegalCopyright {strings.get('LegalCopyright')!r} does not name the GPL version 2")
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16]
    if ".".join(map(str, numbers)) != version:
        failures.append(f"the binary file version is {numbers}, expected {version}")

    manifests = resources.get(pefile.RESOURCE_TYPE["RT_MANIFEST"])
    if manifests is None or [entry.id for entry in manifests.directory.entries] != [1]:
        failures.append("no manifest 1 (the process's)")
    else:
        manifest = ElementTree.fromstring(data(manifests.directory.entries[0]))
        settings = {element.tag.split("}")[1]: (element.text or "").strip() for element in manifest.iter()
                    if element.tag.endswith(("}dpiAware", "}dpiAwareness", "}longPathAware"))}
        if not settings.get("dpiAwareness", "").startswith("PerMonitorV2"):
            failures.append(f"the manifest's dpiAwareness is {settings.get('dpiAwareness')!r}, not PerMonitorV2")
        if settings.get("dpiAware") not in ("true/pm", "true"):
            failures.append(f"the manifest's dpiAware fallback is {settings.get('dpiAware')!r}")
        if settings.get("longPathAware") != "true":
            failures.append("the manifest does not declare longPathAware")
        names = [element.get("name") for element in manifest.iter() if element.tag.endswith("}assemblyIdentity")]
        if "Microsoft.Windows.Common-Controls" not in names:
            failures.append("the manifest does not ask for common controls 6")
        if not [element for element in manifest.iter() if element.tag.endswith("}supportedOS")]:
            failures.append("the manifest names no supported Windows versions")
    if failures:
        raise Failure("; ".join(failures))


@case
def window_icon(run):
    """The window's title bar and the taskbar show the program's own icon."""
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        sizes = expect_window_icon(mixer)
        if not {16, 32} <= set(sizes):
            raise Failure(f"the window gives its icon at {sizes} pixels, not the small and the large one")


@case
def export_command(run):
    """vgamix.exe export: the same bytes as every home, on the standard output it was
    given, the same messages on standard error, the same statuses."""
    server = run.server()

    def export(arguments, cwd, output=None):
        result = subprocess.run(["wine", run.options.exe, "export"] + arguments, cwd=cwd, env=server.env,
                                stdin=subprocess.DEVNULL, stdout=output or subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=WAIT)
        return result.returncode, result.stdout or b"", result.stderr
    failures = export_cases.command_cases(export, run.window_folder, lambda name: name)
    if failures:
        raise Failure("\n".join(failures))


@case
def import_command(run):
    """vgamix.exe import: the same records and lines as the desktop's (the lines with
    CR LF), a fault on standard error with nothing added, and a running vgamix.exe in the
    folder refusing the import on standard error, with no message box."""
    from import_test import FIXTURES as PALETTE_FOLDER, PALETTES, expected
    server = run.server()
    folder = run.window_folder
    names = ["sunset.gpl", "pastel.pal", "paintnet.txt"]
    for name in names:
        shutil.copy(os.path.join(PALETTE_FOLDER, name), os.path.join(folder, name))
    with open(os.path.join(folder, "bad.gpl"), "wb") as file:
        file.write(b"GIMP Palette\n1 2 3\n4 5\n")

    def vgamix_import(words):
        result = subprocess.run(["wine", run.options.exe, "import"] + words, cwd=folder, env=server.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        return result.returncode, result.stdout, result.stderr
    records, lines = expected([colour for name in names for colour in PALETTES[name]])
    got = vgamix_import(names)
    if got != (0, lines.replace(b"\n", b"\r\n"), b""):
        raise Failure(f"import: {got!r}")
    log = os.path.join(folder, "COLORS.TXT")
    if read(log) != export_cases.EMPTY_LOG + records:
        raise Failure(f"COLORS.TXT after the import: {read(log)!r}")
    got = vgamix_import(names[:1] + ["bad.gpl"])
    if got != (1, b"", b'vgamix: bad.gpl:3: expected a colour, "R G B name"\n'):
        raise Failure(f"import with a fault: {got!r}")
    before = read(log)
    with run.mixer(server) as mixer:
        mixer.find_window()
        wait_for("the mixer's start", lambda: read_file(log) == export_cases.EMPTY_LOG)
        started = read(log)
        got = vgamix_import(names[:1])
        if got[:2] != (1, b"") or got[2].rstrip(b"\r\n") != b"vgamix: COLORS.TXT is in use by another vgamix":
            raise Failure(f"import beside a running vgamix.exe: {got!r}")
        if read(log) != started:
            raise Failure("the refused import changed COLORS.TXT")
        mixer.keys("End")
        mixer.expect_exit(0)
    if read(os.path.join(folder, "COLORS.BAK")) != before:
        raise Failure("the mixer's start did not carry the imported records into COLORS.BAK")


@case
def window_size(run):
    """On a 1920 x 1080 screen the client area is twice 640 x 480."""
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        if mixer.size() != WINDOW_SIZE:
            raise Failure(f"on a {SCREEN} screen the window is {mixer.size()}, expected {WINDOW_SIZE}")
        expect_screen(mixer, [], None, "start-up screen")
        mixer.keys("End")
        mixer.expect_exit(0)

@case
def dpi_change(run):
    """Told that its monitor's DPI changed (as when moved to a monitor of another
    scaling), the window keeps the largest whole multiple of 640 x 480 whose frame
    fits the monitor's work area, near where the system put it but inside the work
    area, and shows the picture unchanged."""
    helper = helper_program(run, "dpi_change")
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        mixer.keys("Up")
        for dpi, suggested in [(192, (900, 400, 2300, 1500)), (96, (-300, -200, 1000, 800)),
                               (144, (100, 100, 900, 700))]:
            result = subprocess.run(["wine", helper, str(dpi)] + [str(value) for value in suggested],
                                    env=server.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
            words = result.stdout.decode().split()
            if result.returncode != 0 or len(words) != 13:
                raise Failure(f"dpi_change.exe: status {result.returncode}, {result.stdout!r} {result.stderr!r}")
            left, top, right, bottom = map(int, words[1:5])
            width, height = map(int, words[6:8])
            work = tuple(map(int, words[9:13]))
            frame = (right - left - width, bottom - top - height)
            scale = 1
            while (scale + 1) * 640 + frame[0] <= work[2] - work[0] and (scale + 1) * 480 + frame[1] <= work[3] - work[1]:
                scale += 1
            shown = f"at {dpi} DPI, suggested {suggested}: window {(left, top, right, bottom)}, client {width}x{height}"
            if (width, height) != (640 * scale, 480 * scale):
                raise Failure(f"{shown}; expected a client of {640 * scale}x{480 * scale}")
            if left < work[0] or top < work[1] or right > work[2] or bottom > work[3]:
                raise Failure(f"{shown}: not inside the work area {work}")
            expect_screen(mixer, ["Up"], (63, 23, 0), f"screen {shown}")
        mixer.keys("End")
        mixer.expect_exit(0)


def helper_program(run, name):
    """One of the test's own Windows programs, built for the case."""
    helper = os.path.join(run.folder, name + ".exe")
    subprocess.run(["x86_64-w64-mingw32-g++-posix", "-std=c++17", "-O1", "-static", "-o", helper,
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".cpp")],
                   stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=120)
    return helper


# Rounds of keys sent 0 ms apart: they move the selection, the levels and the preview.
PARTIAL_REPAINT_ROUNDS = 48
PARTIAL_REPAINT_KEYS = ["Up", "Right", "Down", "Up", "Left", "Up", "Right", "Right"] * 5


@case
def partial_repaints(run):
    """While another program has a corner of the window repainted every millisecond,
    each burst of keys still reaches the whole window: after every burst the window
    shows what vgamix-headless shows."""
    helper = helper_program(run, "invalidate")
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        expect_screen(mixer, [], None, "start-up screen")
        invalidator = subprocess.Popen(["wine", helper, "600"], env=server.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            words = []
            for round in range(PARTIAL_REPAINT_ROUNDS):
                keys = PARTIAL_REPAINT_KEYS[round % 8:] + PARTIAL_REPAINT_KEYS[:round % 8]
                mixer.burst(*keys)
                words += keys
                expect_screen(mixer, words, False, f"screen after burst {round + 1} of {len(keys)} keys")
        finally:
            invalidator.kill()
            invalidator.wait()
        mixer.keys("End")
        mixer.expect_exit(0)


@case
def resized_window(run):
    with run.mixer(run.server()) as mixer:
        mixer.find_window()
        # Wine keeps a framed window within the screen, so the tallest is 1061 high.
        expect_resized(mixer, [(1500, 1000), (1000, 700), (640, 480), (1919, 1061)])


@case
def full_screen(run):
    server = run.server()
    with run.mixer(server) as mixer:
        mixer.find_window()
        expect_full_screen_toggle(mixer, SCREEN_SIZE, WINDOW_SIZE)


WINDOWS_FOLDER_MESSAGE = ("vgamix: will not write COLORS.TXT into the Windows folder; start vgamix from the "
                          "folder where COLORS.TXT should go")


@case
def desktop_beside(run):
    """The desktop program started in the folder of a running vgamix.exe sees nothing of
    its claim: its start adds the running one's records to COLORS.BAK and begins a new
    log, and vgamix.exe stops at its next save, which goes nowhere."""
    first = ["Insert", "type:first home", "Return"]
    other = ["Insert", "type:other home", "Return"]
    log = os.path.join(run.window_folder, "COLORS.TXT")
    with run.mixer(run.server()) as mixer:
        mixer.find_window()
        mixer.keys("Insert")
        mixer.type("first home")
        mixer.keys("Return")
        saved = run.headless.log(first + ["End"])
        wait_for("the first save on the disk", lambda: os.path.exists(log) and read(log) == saved)
        beside = subprocess.run([run.options.headless, "--dir", run.window_folder] + other + ["End"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if beside.returncode != 0:
            raise Failure(f"the desktop's start beside it failed: {beside.stderr!r}")
        mixer.keys("Insert")
        mixer.type("never kept")
        mixer.keys("Return")
        expect_failure(run, mixer, "vgamix: COLORS.TXT was removed while it was open", reason=False)
    backup = read(os.path.join(run.window_folder, "COLORS.BAK"))
    if backup != saved:
        raise Failure(f"COLORS.BAK is {backup!r}, expected the first program's records {saved!r}")
    if read(log) != run.headless.log(other + ["End"]):
        raise Failure(f"COLORS.TXT is {read(log)!r}, expected the desktop program's log")


@case
def windows_folder(run):
    """Started in a folder that Windows cannot name (a trailing dot or space, a
    character Windows forbids, a path of 260 characters or more), Wine puts the program
    into C:\\windows; there, or in the system folders themselves, it stops at once and
    writes nothing."""
    server = run.server()
    windows = os.path.join(run.prefix, "drive_c", "windows")
    unnamable = [os.path.join(run.folder, name) for name in (
        "trailing dot.", "trailing space ", "a?question", "a*star", "a|bar", 'a"quote', os.path.join("long", "x" * 250))]
    for folder in unnamable + [windows, os.path.join(windows, "system32"), os.path.join(windows, "syswow64")]:
        os.makedirs(folder, exist_ok=True)
        before = sorted(os.listdir(windows))
        with run.mixer(server, folder=folder) as mixer:
            try:
                expect_failure(run, mixer, WINDOWS_FOLDER_MESSAGE, reason=False)
            except Failure as failure:
                raise Failure(f"started in {folder}: {failure}") from None
        for place in (folder, windows):
            if "COLORS.TXT" in os.listdir(place) or "COLORS.BAK" in os.listdir(place):
                raise Failure(f"started in {folder}, vgamix wrote into {place}")
        if sorted(os.listdir(windows)) != before:
            raise Failure(f"started in {folder}, vgamix changed the Windows folder")
    # A folder that only shares the name is no Windows folder.
    namesake = os.path.join(run.folder, "windows", "system32")
    os.makedirs(namesake)
    with run.mixer(server, folder=namesake) as mixer:
        mixer.find_window()
        mixer.keys("End")
        if mixer.wait_exit() != 0:
            raise Failure(f"in {namesake}: status {mixer.process.returncode}, {mixer.error_text()!r}")
    if read(os.path.join(namesake, "COLORS.TXT")) != b"'\r\n":
        raise Failure(f"in {namesake}, COLORS.TXT is not the log of a run without saves")


@case
def folders_differing_in_case(run):
    """Two folders whose names differ only in case are two folders on a disk that tells
    case apart: a mixer in each, at once, each keeping its own log."""
    server = run.server()
    folders = [os.path.join(run.folder, name) for name in ("Palette", "palette")]
    for folder in folders:
        os.makedirs(folder)

    def ended(mixer, folder):
        try:
            status = mixer.wait_exit()
        except Failure:
            raise Failure(f"the mixer in {folder} did not end: {mixer.error_text()!r}") from None
        if status != 0:
            raise Failure(f"the mixer in {folder} ended with status {status}: {mixer.error_text()!r}")

    with run.mixer(server, folder=folders[0]) as first:
        first.find_window()
        with run.mixer(server, folder=folders[1]) as second:
            def other_window():
                if second.process.poll() is not None:
                    raise Failure(f"in {folders[1]} beside a mixer in {folders[0]}: status "
                                  f"{second.process.returncode}, {second.error_text()!r}")
                found = server.run(["xdotool", "search", "--onlyvisible", "--name", "^vgamix$"],
                                   check=False).split()
                found = [window for window in found if window != first.window]
                return found[0] if found else None
            second.window = wait_for("the second vgamix window", other_window)
            second.keys("Insert")
            second.type("second")
            second.keys("Return")
            second.keys("End")
            ended(second, folders[1])
            if first.process.poll() is not None:
                raise Failure(f"the mixer in {folders[0]} ended beside the second: {first.error_text()!r}")
    logs = [read(os.path.join(folder, "COLORS.TXT")) for folder in folders]
    if logs[0] != b"'\r\n" or b"second" not in logs[1]:
        raise Failure(f"the logs are {logs!r}: each folder's own was expected")


@case
def start_beside_a_fast_saver(run):
    """vgamix.exe started in the folder of the desktop's mixer while that saves as fast as
    it can: the start carries every record the desktop's mixer acknowledged, once, and
    that one stops at its next save."""
    server = run.server()
    saver_program = os.path.join(os.path.dirname(run.options.headless), "vgamix-saver")
    failures = []
    figures = []
    for trial, head_start in enumerate((1, 50, 400)):
        folder = os.path.join(run.folder, f"pair-{trial}")
        os.makedirs(folder)
        saver = pairing.Saver(saver_program, folder)
        try:
            if not saver.wait_for(head_start):
                raise Failure(f"the desktop's mixer ended before {head_start} saves: {saver.wait_end()}")
            with run.mixer(server, folder=folder) as mixer:
                mixer.find_window()
                status = saver.wait_end()
                if status != 1:
                    failures.append(f"trial {trial}: the desktop's mixer ended with {status}, {saver.errors!r}")
                mixer.keys("End")
                if mixer.wait_exit() != 0:
                    failures.append(f"trial {trial}: vgamix.exe ended with {mixer.process.returncode}, "
                                    f"{mixer.error_text()!r}")
        finally:
            saver.stop()
        found, line = pairing.check(folder, saver, f"desktop + Wine, trial {trial}")
        failures += found
        figures.append(line)
    print("\n".join(figures))
    if failures:
        raise Failure("\n".join(failures))


@case
def start_beside_a_fast_dos_saver(run):
    """vgamix.exe started in the folder of SAVER.COM, a DOS mixer in DOSBox that saves as
    fast as it can: every record the DOS mixer acknowledged is kept, once."""
    if not run.options.dos_saver:
        return skip("no DOS programs in this build")
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
    import dosbox
    server = run.server()
    programs = os.path.join(run.folder, "programs")
    os.makedirs(programs)
    shutil.copy(run.options.dos_saver, os.path.join(programs, "SAVER.COM"))
    failures = []
    figures = []
    for trial, head_start in enumerate((1, 50, 200)):
        folder = os.path.join(run.folder, f"pair-{trial}")
        os.makedirs(folder)
        acks = pairing.AcknowledgementFile(folder)
        first = dosbox.DosBox(folder, ['mount d "%s"' % programs, "d:\\SAVER.COM"])
        try:
            if not acks.wait_for(head_start):
                raise Failure(f"trial {trial}: SAVER.COM did not save {head_start} records")
            with run.mixer(server, folder=folder) as mixer:
                mixer.find_window()
                if first.wait_for_exit(timeout=60) is None:
                    failures.append(f"trial {trial}: SAVER.COM went on beside vgamix.exe's start")
                mixer.keys("End")
                if mixer.wait_exit() != 0:
                    failures.append(f"trial {trial}: vgamix.exe ended with {mixer.process.returncode}, "
                                    f"{mixer.error_text()!r}")
        finally:
            first.close()
        found, line = pairing.check(folder, acks, f"DOSBox + Wine, trial {trial}")
        failures += found
        figures.append(line)
    print("\n".join(figures))
    if failures:
        raise Failure("\n".join(failures))


def add_arguments(parser):
    for option in ("--exe", "--headless", "--probe", "--version"):
        parser.add_argument(option)
    parser.add_argument("--dos-saver", default="")


add_conformance_cases(CASES, WineRun.home)

if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments, WineRun, fixtures={"setup": setup, "cleanup": end_suite}))
