#!/usr/bin/python3
"""The desktop program (the SDL home) in a real X server.

Each case starts its own Xvfb (and openbox where a window manager matters), drives
build/vgamix with xdotool, captures the window with xwd and compares it, scaled
down, pixel for pixel and colour for colour with vgamix-headless's render of the
same keys. COLORS.TXT is compared byte for byte with the one the headless run
writes. Every wait is for a condition, with a time limit. The cases every home
passes are conformance.py's; the ones here are this home's own.

    sdl_test.py --vgamix P --headless P --probe P --work DIR CASE
    sdl_test.py --list
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cases import SKIPPED, Cases, Failure, main  # noqa: E402
from conformance import add_conformance_cases  # noqa: E402
from screens import differences, wait_for  # noqa: E402
from xwindow import (Mixer, Run, XServer, expect_full_screen_toggle, expect_resized, expect_screen,  # noqa: E402
                     expect_window_icon)


class DesktopRun(Run):
    home = "sdl"
    # Each signal acts as the close button does: as End, also during the description.
    close_ways = Run.close_ways + ["SIGTERM", "SIGINT", "SIGHUP"]
    help_words = [["-h"]]
    # The Windows words for help are no Linux option.
    bad_words = [["--hepl"], ["-h", "--help"], ["-H"], ["/?"], ["-?"], ["COLORS.TXT"]]

    def second_copies(self, first):
        # The desktop program, vgamix-headless and an import alike.
        palette = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import", "shades.gpl")
        return [(self.command(), first.server.env),
                ([self.options.headless, "--dir", self.window_folder, "End"], first.server.env),
                ([self.options.vgamix, "import", palette], first.server.env)]


CASES = Cases()
add_conformance_cases(CASES, DesktopRun.home)
case = CASES


@case
def window_icon(run):
    """The title bar and the task switcher show the project's icon, from the program
    itself: nothing is installed here."""
    with XServer() as server, Mixer(run, server) as mixer:
        mixer.find_window()
        expect_window_icon(mixer)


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
        expect_resized(mixer, [(1500, 1000), (1000, 700), (640, 480), (1919, 1079)])
        # With no window manager to hold the minimum size, a smaller window shows the
        # picture's top left part.
        server.run(["xdotool", "windowsize", "--sync", mixer.window, "600", "400"])
        expected = run.headless.render(["Up"])[0].convert("RGB").crop((0, 0, 600, 400))
        wait_for("the top left of the picture in a 600x400 window",
                 lambda: mixer.size() == (600, 400) and differences(mixer.window_image(), expected)[0] == 0)


@case
def full_screen(run):
    with XServer("1920x1080", window_manager=True, probe=run.options.probe) as server, Mixer(run, server) as mixer:
        mixer.find_window()
        expect_full_screen_toggle(mixer, (1920, 1080), mixer.size())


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
                expected = run.headless.log(words + ["quit"])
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
        expected = run.headless.log(words + ["End"])
        if run.window_log() != expected:
            raise Failure(f"after kill -9 COLORS.TXT is {run.window_log()!r}, expected {expected!r}")


@case
def no_display(run):
    with XServer() as server:
        env = dict(server.env)
        env.pop("DISPLAY")
        with Mixer(run, server, env) as mixer:
            mixer.expect_failure("vgamix: cannot open a window: ")
        if os.path.exists(os.path.join(run.window_folder, "COLORS.TXT")):
            raise Failure("COLORS.TXT was created although no window could be opened")
        # A display that is not there: Xvfb -displayfd takes the lowest free numbers,
        # so one far above them stays free while the other tests run.
        env["DISPLAY"] = ":" + str(next(n for n in range(900, 1000)
                                        if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                                        and not os.path.exists(f"/tmp/.X{n}-lock")))
        with Mixer(run, server, env) as mixer:
            mixer.expect_failure("vgamix: cannot open a window: ")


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
            mixer.expect_failure("vgamix: cannot create COLORS.TXT: ")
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


def add_arguments(parser):
    for option in ("--vgamix", "--headless", "--probe"):
        parser.add_argument(option)


if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments, DesktopRun))
