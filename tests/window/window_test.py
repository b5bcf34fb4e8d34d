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

import os
import signal
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import key_sequences as shared_keys  # noqa: E402
from window_check import (DESCRIPTION, SKIPPED, Cases, Failure, Mixer, XServer, differences,  # noqa: E402
                          expect_closed_log, expect_failure, expect_screen, wait_for)

case = Cases()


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


@case
def no_display(run):
    with XServer() as server:
        env = dict(server.env)
        env.pop("DISPLAY")
        with Mixer(run, server, env) as mixer:
            expect_failure(mixer, "vgamix: cannot open a window: ")
        if os.path.exists(os.path.join(run.window_folder, "COLORS.TXT")):
            raise Failure("COLORS.TXT was created although no window could be opened")
        env["DISPLAY"] = server.display + "9"  # a display that is not there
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
    for make, message in [
            (lambda path: os.mkdir(path), "vgamix: cannot create COLORS.TXT: "),
            (lambda path: os.symlink("/dev/full", path), "vgamix: cannot write COLORS.TXT: ")]:
        path = os.path.join(run.window_folder, "COLORS.TXT")
        if os.path.isdir(path) and not os.path.islink(path):
            os.rmdir(path)
        elif os.path.lexists(path):
            os.remove(path)
        make(path)
        with XServer() as server, Mixer(run, server) as mixer:
            expect_failure(mixer, message)


def main():
    return case.main(lambda parser: parser.add_argument("--vgamix"))


if __name__ == "__main__":
    sys.exit(main())
