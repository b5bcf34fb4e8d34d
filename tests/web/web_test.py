#!/usr/bin/python3
"""The web page in headless Chromium.

Each case serves build/web on 127.0.0.1 at a fixed port of its own (storage belongs to
the origin, so each case starts with a storage of its own and cases can run side by
side), drives the page through playwright-core and compares the canvas, read back at
640 x 480, pixel for pixel with vgamix-headless's render of the same keys, and the
downloads byte for byte with the log the headless mixer writes.

    web_test.py --site DIR --headless P --work DIR CASE
    web_test.py --list
"""

import base64
import contextlib
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import"))
from browser import OPEN_STORAGE, Browser, PageServer  # noqa: E402
from cases import Cases, Failure, main  # noqa: E402
from conformance import add_conformance_cases  # noqa: E402
import key_sequences as shared_keys  # noqa: E402
import export_cases  # noqa: E402
from driver import SECOND_COPY_MESSAGE, Driver, Session  # noqa: E402
from host_keys import host_keys  # noqa: E402
from screens import HEIGHT, expect_picture, wait_for  # noqa: E402

# Ports of their own, below the range the system hands out to outgoing connections (the
# browsers' own sockets would otherwise now and then hold one); one a case. Two checkouts
# tested side by side on one machine give each its own range.

EMPTY_LOG = b"'\r\n"
# Seconds that a click on a download link is given to start the download; one that
# brings none met the link with no file behind it.
CLICK_WAIT = 5.0

# The key table's names as the browser's keys.
BROWSER_KEYS = {
    "Up": "ArrowUp", "Down": "ArrowDown", "Left": "ArrowLeft", "Right": "ArrowRight", "Prior": "PageUp",
    "Next": "PageDown", "Return": "Enter", "BackSpace": "Backspace", "space": "Space", None: "Clear",
}
# The Windows key codes of the keypad's cursor keys.
KEY_CODES = {"Up": 38, "Down": 40, "Left": 37, "Right": 39, "Home": 36, "End": 35, "Insert": 45, "Prior": 33,
             "Next": 34, "Delete": 46, None: 12}
# The key table's modifiers as Playwright's, and as the bits of Chromium's key events.
MODIFIERS = {"ctrl": ("Control", 2), "alt": ("Alt", 1), "shift": ("Shift", 8), "super": ("Meta", 4)}


def browser_key(key):
    """A host_keys.HostKey as a key for the driver, None for NumLock itself. The keypad
    as a browser on Windows gives it: the digit with NumLock on; the cursor key with
    Shift while NumLock is off (the page makes it the digit), and with NumLock on the
    cursor key with Shift let go."""
    held = [modifier for modifier in MODIFIERS if modifier in key.modifiers]
    bits = sum(MODIFIERS[modifier][1] for modifier in held)
    if key.name == "Num_Lock":
        return None
    if not key.keypad:
        return "+".join([MODIFIERS[modifier][0] for modifier in held] + [BROWSER_KEYS.get(key.name, key.name)])
    code = "NumpadDecimal" if key.digit == "." else "Numpad" + key.digit
    if key.num_lock and "shift" not in key.modifiers:
        key_code = 110 if key.digit == "." else 96 + int(key.digit)
        return {"key": key.digit, "code": code, "keyCode": key_code, "location": 3, "text": key.digit,
                "modifiers": bits}
    if key.num_lock:
        bits &= ~MODIFIERS["shift"][1]
    return {"key": BROWSER_KEYS.get(key.cursor, key.cursor), "code": code, "keyCode": KEY_CODES[key.cursor],
            "location": 3, "modifiers": bits}


def browser_keys(names):
    return [found for found in map(browser_key, host_keys(names)) if found is not None]


class WebSession(Session):
    """One start of the mixer in a page, for the shared cases."""

    def __init__(self, run, browser, page=0):
        super().__init__(run)
        self.run, self.browser, self.page = run, browser, page

    def keys(self, *names):
        press(self.browser, *names)

    def burst(self, *names):
        # Chromium's own key events, as a keyboard's: the key, its code and its Windows
        # key code.
        keys = [{"key": BROWSER_KEYS[name], "code": BROWSER_KEYS[name], "keyCode": KEY_CODES[name]}
                for name in names]
        self.browser.call("burst", keys=keys, page=self.page)

    def type(self, text):
        self.browser.call("type", text=text)

    def capture(self):
        return self.browser.canvas(self.page)

    def expect_exit(self, status):
        self.browser.wait_state("ended" if status == 0 else "failed", self.page)


class WindowSession(WebSession):
    """A start of the mixer in a Chromium window on an X server of its own, its keys
    from xdotool as from a keyboard."""

    def __init__(self, run, browser, server, window):
        super().__init__(run, browser)
        self.server, self.window = server, window

    def keys(self, *names):
        # X keeps NumLock and Shift itself: the key table's names are X's own.
        self.press_keycodes(*[key.xdotool for key in host_keys(names)])

    def press_keycodes(self, *chords):
        # xdotool takes a number for the keycode itself.
        self.server.run(["xdotool", "windowactivate", "--sync", self.window])
        self.server.run(["xdotool", "key", "--delay", "60"] + list(chords))

    def type(self, text):
        self.server.run(["xdotool", "windowactivate", "--sync", self.window])
        self.server.run(["xdotool", "type", "--delay", "60", text])


@contextlib.contextmanager
def page_in_a_window(run, layout="us"):
    """The page in a Chromium window on an X server of its own with a window manager,
    the keyboard layout `layout`, the keys given to the page by a click on it."""
    from xwindow import XServer, keyboard_layout
    with XServer("1280x1024", window_manager=True, probe=run.options.probe) as server, \
            keyboard_layout(server, layout):
        os.environ["DISPLAY"] = server.display
        browser = run.browser(viewport="window", headless=False,
                              args=["--window-position=0,0", "--window-size=1200,1000"])
        try:
            run.start_page(browser)
            window = server.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "vgamix"]).split()[0]
            # A new window opens with the focus in its address bar: a click on the page, as
            # a user would, gives the keys to the mixer.
            server.run(["xdotool", "mousemove", "--window", window, "600", "500", "click", "1"])
            yield WindowSession(run, browser, server, window)
        finally:
            browser.close()
            run.browsers.remove(browser)


class Run(Driver):
    """One case: its folder, the served page, a browser; the driver of the shared cases."""

    home = "web"

    def __init__(self, options, name):
        super().__init__(options, name)
        self.folder = self.work
        # A free port, kept for the case's life: a page served again keeps its origin and
        # so its storage, and runs of several checkouts side by side never meet.
        self.server = PageServer(options.site, 0)
        self.port = self.server.port
        self.url = self.server.url
        self.profile = os.path.join(self.folder, "profile")
        self.browsers = []
        self.options_of_browsers = {}

    def serve_copy(self):
        """Serves a copy of the page that the case may change, as a new version would;
        returns its folder."""
        folder = os.path.join(self.folder, "site")
        shutil.copytree(self.options.site, folder)
        self.server.stop()
        self.server = PageServer(folder, self.port)
        return folder

    def not_secure(self):
        """Serves the page again under a host name that the browser takes for a plain
        http site elsewhere (no Web Locks, no service worker); browsers made after this
        resolve it."""
        self.server.stop()
        self.server = PageServer(self.options.site, self.port, "127.0.0.2", "vgamix.test")
        self.url = self.server.url
        self.options_of_browsers["args"] = ["--host-resolver-rules=MAP vgamix.test 127.0.0.2"]

    def browser(self, **options):
        browser = Browser(self.profile, **dict(self.options_of_browsers, **options))
        self.browsers.append(browser)
        return browser

    def start_page(self, browser, page=0):
        browser.open(self.url, page)
        browser.wait_state("running", page)

    def expect_canvas(self, browser, words, levels=None, label="screen", page=0):
        expect_picture(self.headless, lambda: browser.canvas(page), words, levels, f"canvas to show the {label}")

    def expect_download(self, browser, name, expected, label, page=0):
        """Waits until the link downloads `expected` (the page stores a new start's files
        after its first frame)."""
        selector = "#log" if name == "COLORS.TXT" else "#backup"
        last = {}

        def matches():
            if browser.evaluate(f"() => document.querySelector('{selector}').getAttribute('href')", page) == "#":
                last["data"] = None
                return False
            # A start removes the old log before it makes the new one: a click that
            # lands in between, though the link showed the old one a moment before,
            # downloads nothing, and the link is followed again.
            answer = browser.download(selector, page, timeout=CLICK_WAIT)
            if answer is None:
                last["data"] = None
                return False
            suggested, last["data"] = answer
            if suggested != name:
                raise Failure(f"the {name} link suggests the name {suggested}")
            return last["data"] == expected

        try:
            wait_for(f"{name} to download", matches, interval=0.1)
        except Failure as failure:
            if str(failure) != f"timed out waiting for {name} to download":
                raise
            if last.get("data") is None:
                raise Failure(f"{label}: the page has no {name} to download")
            raise Failure(f"{label}: {name} is {last['data']!r}, expected {expected!r}")

    @contextlib.contextmanager
    def start(self):
        """A new start (a reload) in the case's one browser."""
        if not self.browsers:
            self.browser()
        browser = self.browsers[0]
        self.start_page(browser)
        with WebSession(self, browser) as session:
            yield session

    def start_on_keyboard(self, layout):
        return page_in_a_window(self, layout)

    def expect_file(self, name, expected, label):
        browser = self.browsers[-1]
        if expected is None:
            selector = "#log" if name == "COLORS.TXT" else "#backup"
            if not browser.evaluate(f"() => document.querySelector('{selector}').hidden"):
                raise Failure(f"{label}: the page shows a {name} link")
            return
        self.expect_download(browser, name, expected, label)

    def expect_second_copy_refused(self, first):
        """A second tab of the page stops with the message; its one storage is the first's."""
        other = first.browser.call("newPage")
        first.browser.open(self.url, other)
        first.browser.wait_state("failed", other)
        text = first.browser.evaluate("() => document.getElementById('message').textContent", other)
        if text != SECOND_COPY_MESSAGE:
            raise Failure(f"the second tab says {text!r}")

    def stop(self):
        super().stop()
        for browser in self.browsers:
            browser.close()
        self.server.stop()


def press(browser, *names):
    browser.call("press", keys=browser_keys(names))


CASES = Cases()
add_conformance_cases(CASES, Run.home)
case = CASES


LAYOUT = """() => { const box = (element) => { const r = element.getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom]; };
    const controls = [...document.querySelectorAll('button, a')].filter((e) => e.offsetParent !== null);
    return {canvas: box(document.getElementById('screen')), width: innerWidth, height: innerHeight,
            scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
            exact: vgamix.exact, fitted: vgamix.fitted, rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
            controls: controls.map((e) => [e.getAttribute('aria-label') || e.textContent].concat(box(e)))}; }"""


def overlaps(one, other):
    return one[0] < other[2] and other[0] < one[2] and one[1] < other[3] and other[1] < one[3]


def expect_layout(browser, label, min_width_share=0.0, touch=True):
    """The canvas and every control within the first screen, nothing scrolling, no
    control over the picture, and on a touch screen none smaller than 44 x 44."""
    layout = browser.evaluate(LAYOUT)
    canvas = layout["canvas"]
    if layout["scrollWidth"] > layout["width"] or layout["scrollHeight"] > layout["height"]:
        raise Failure(f"{label}: the page scrolls: {layout}")
    if canvas[0] < 0 or canvas[1] < 0 or canvas[2] > layout["width"] or canvas[3] > layout["height"]:
        raise Failure(f"{label}: the canvas is not all on the screen: {canvas}")
    if (canvas[2] - canvas[0]) < min_width_share * layout["width"]:
        raise Failure(f"{label}: the canvas is {canvas[2] - canvas[0]} wide in {layout['width']}")
    for name, *box in layout["controls"]:
        if box[0] < 0 or box[1] < 0 or box[2] > layout["width"] or box[3] > layout["height"]:
            raise Failure(f"{label}: {name!r} is outside the first screen: {box}")
        if touch and (box[2] - box[0] < 44 or box[3] - box[1] < 44):
            raise Failure(f"{label}: {name!r} is smaller than 44 x 44: {box}")
        if overlaps(box, canvas):
            raise Failure(f"{label}: {name!r} covers the picture: {box}, canvas {canvas}")
    return layout


@case
def canvas_size(run):
    # The largest whole multiple of 640 x 480 that fits above the buttons, re-fitted as
    # the window changes; where none fills the room the picture fills it, smoothed when
    # it is smaller than 640 x 480. The picture stays as it was.
    browser = run.browser()
    run.start_page(browser)
    press(browser, "Up")
    for width, height, wanted in [(1400, 1100, 1280), (900, 620, 640), (2000, 1600, 1920), (700, 400, None),
                                  (560, 700, None), (1200, 880, None)]:
        browser.call("viewport", width=width, height=height)

        def fits():
            layout = browser.evaluate(LAYOUT)
            if layout["fitted"] != f"{width}x{height}":
                return False  # the page has not had the resize yet
            shown = layout["canvas"][2] - layout["canvas"][0]
            return (shown == wanted) if wanted else not layout["exact"] and shown < width
        wait_for(f"a canvas {wanted or 'scaled'} wide in a {width}x{height} window", fits)
        layout = expect_layout(browser, f"{width}x{height}", touch=False)
        shown = layout["canvas"][2] - layout["canvas"][0]
        wanted_rendering = "auto" if shown < 640 else "pixelated"
        if layout["rendering"] != wanted_rendering:
            raise Failure(f"{width}x{height}: the canvas {shown} wide is scaled {layout['rendering']}")
    run.expect_canvas(browser, ["Up"], (63, 23, 0), "screen after the resizes")


@case
def modified_keys(run):
    browser = run.browser()
    run.start_page(browser)
    # Ctrl and Alt make the arrow block's keys codes the mixer ignores, or none; Shift
    # leaves them as they are. Keys the mixer does not use keep the browser's action;
    # Ctrl+H is Backspace, so the history stays shut.
    browser.evaluate("""() => { window.prevented = [];
        document.addEventListener('keydown', (e) => {
            if (!['Control', 'Alt', 'Shift'].includes(e.key)) prevented.push(e.key + ':' + e.defaultPrevented); }); }""")
    browser.call("press", keys=["Control+ArrowLeft", "Control+ArrowRight", "Control+Home", "Control+End",
                                "Control+ArrowUp", "Control+Insert", "Alt+ArrowDown", "Alt+End", "Shift+ArrowUp",
                                "Shift+ArrowRight", "Control+Enter", "F1", "Control+h", "Control+a"])
    run.expect_canvas(browser, ["Up", "Right"], (63, 23, 0), "screen after the modified keys")
    prevented = browser.evaluate("() => prevented")
    wanted = ["ArrowLeft:false", "ArrowRight:false", "Home:false", "End:false", "ArrowUp:false", "Insert:false",
              "ArrowDown:false", "End:false", "ArrowUp:true", "ArrowRight:true", "Enter:false", "F1:false",
              "h:true", "a:false"]
    if prevented != wanted:
        raise Failure(f"default actions prevented: {prevented}, expected {wanted}")
    # Playwright's keyboard.type gives accented letters as an input method would.
    press(browser, "Insert")
    browser.call("type", text="ab")
    browser.call("press", keys=["Control+a", "Alt+b", "Enter"])
    run.expect_canvas(browser, ["Up", "Right", "Insert", "type:ab", "Return"], (63, 23, 0),
                      "status line after a save with Ctrl and Alt letters")


# Text given to the description whole: how it comes (a paste into the field, or the
# insertion of a soft keyboard or an input method), and what the description keeps.
TEXTS = [
    ("paste", "pasted\r\nline \u00fc\u2603", "pastedline \u00fc"),
    # What code page 437 lacks takes no room: all 60 letters after it are kept.
    ("paste", "\u65e5\u672c" + "x" * 60, "x" * 60),
    ("insert", "\u2603\u2603" + "y" * 60, "y" * 60),
]


@case
def paste(run):
    # A paste arrives whole; its line breaks and what has no CP437 form are dropped, and
    # take none of the description's room.
    browser = run.browser()
    run.start_page(browser)
    words = []
    for how, text, kept in TEXTS:
        press(browser, "Insert")
        if how == "paste":
            browser.evaluate("""() => { const text = document.getElementById('text');
                text.value = %s; text.dispatchEvent(new InputEvent('input',
                {inputType: 'insertFromPaste'})); }""" % json.dumps(text))
        else:
            browser.call("insertText", text=text)
        press(browser, "Return")
        words += ["Insert", "type:" + kept, "Return"]
        run.expect_canvas(browser, words, None, f"status line after a description given by {how}: {text!r}")
    run.expect_download(browser, "COLORS.TXT", run.headless.log(words), "after the pastes")


@case
def lost_gpu_context(run):
    # The GPU process crashes (as in a driver reset) and the canvas comes back cleared:
    # the page shows the whole picture again at once, not only what the next key
    # changes.
    browser = run.browser()
    run.start_page(browser)
    browser.evaluate("""() => { window.restored = 0; document.getElementById('screen')
        .addEventListener('contextrestored', () => ++window.restored); }""")
    words = ["Up"]
    press(browser, *words)
    run.expect_canvas(browser, words, (63, 23, 0), "screen before the GPU process crashed")
    for crash in (1, 2):
        browser.call("cdp", method="Browser.crashGpuProcess")
        browser.call("waitFor", expression=f"window.restored >= {crash}")
        run.expect_canvas(browser, words, (63, 23, 0), f"screen once the context is back ({crash})")
        press(browser, "Right")
        words.append("Right")
        run.expect_canvas(browser, words, (63, 23, 0), f"screen after a key once the context is back ({crash})")


@case
def save_button(run):
    browser = run.browser()
    run.start_page(browser)
    if browser.evaluate("() => document.getElementById('save').offsetParent !== null"):
        raise Failure("the on-screen keys show with a mouse before they are asked for")
    browser.call("click", selector="#show-keys")
    press(browser, "Up")
    browser.call("click", selector="#save")
    browser.call("type", text="by ")
    # While a description is typed the button is Ins too, which the entry ignores; the
    # keys stay with the page.
    browser.call("click", selector="#save")
    browser.call("type", text="button")
    words = ["Up", "Insert", "type:by ", "Insert", "type:button"]
    run.expect_canvas(browser, words, (63, 23, 0), "prompt after the button")
    press(browser, "Return", "Down")
    words += ["Return", "Down"]
    run.expect_canvas(browser, words, (63, 23, 63), "screen after the save by button")
    browser.call("click", selector="#save")
    browser.call("type", text="x")
    press(browser, "Return")
    words += ["Insert", "type:x", "Return"]
    run.expect_download(browser, "COLORS.TXT", run.headless.log(words), "after saves by button")


@case
def end_and_start_again(run):
    browser = run.browser()
    run.start_page(browser)
    press(browser, "Up", "Insert")
    browser.call("type", text="kept")
    press(browser, "Return", "End")
    words = ["Up", "Insert", "type:kept", "Return"]
    first = run.headless.log(words + ["End"])
    browser.wait_state("ended")
    run.expect_canvas(browser, words + ["End"], None, "text-mode black after End")
    text = browser.evaluate("() => document.getElementById('message').textContent")
    if "Start again" not in text or browser.evaluate("() => document.getElementById('again').hidden"):
        raise Failure(f"after End the page offers no new start: {text!r}")
    # A stray key does not start anew; Enter does, and the run's records go to the backup.
    press(browser, "x", "Up", "space")
    run.expect_download(browser, "COLORS.TXT", first, "after End and stray keys")
    if browser.evaluate("() => vgamix.state") != "ended":
        raise Failure("a stray key after End started a new run")
    browser.call("click", selector="#screen")  # the download's link had the keys
    press(browser, "Return")
    browser.wait_state("running")
    run.expect_canvas(browser, [], None, "start-up screen after Enter")
    run.expect_download(browser, "COLORS.BAK", first, "after a new start")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG, "after a new start")
    press(browser, "Down", "End")
    browser.wait_state("ended")
    browser.call("click", selector="#again")
    browser.wait_state("running")
    press(browser, "Left")
    run.expect_canvas(browser, ["Left"], None, "screen after the Start again button")
    # A run that saved nothing left the backup alone.
    run.expect_download(browser, "COLORS.BAK", first, "after a run without saves")


@case
def reload_and_restart(run):
    browser = run.browser()
    run.start_page(browser)
    if not browser.evaluate("() => document.getElementById('backup').hidden"):
        raise Failure("a first start shows a COLORS.BAK link")
    press(browser, "Insert")
    browser.call("type", text="first")
    press(browser, "Return", "Up", "Insert")
    browser.call("type", text="second")
    press(browser, "Return")
    words = ["Insert", "type:first", "Return", "Up", "Insert", "type:second", "Return"]
    saved = run.headless.log(words + ["End"])
    run.expect_canvas(browser, words, (63, 23, 0), "status line after the saves")
    run.start_page(browser)
    run.expect_download(browser, "COLORS.BAK", saved, "after a reload")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG, "after a reload")
    # A crashed browser: the record saved just before is there when it comes back.
    press(browser, "Down", "Insert")
    browser.call("type", text="before the crash")
    press(browser, "Return")
    words = ["Down", "Insert", "type:before the crash", "Return"]
    run.expect_canvas(browser, words, (63, 23, 62), "status line before the crash")
    crashed = run.headless.log(words + ["End"])
    browser.kill()
    browser = run.browser()
    run.start_page(browser)
    # The backup holds every earlier start's records, oldest first.
    run.expect_download(browser, "COLORS.BAK", saved + crashed[len(EMPTY_LOG):], "after a crash of the browser")


@case
def second_tab_after_end(run):
    # Once the first tab has ended, a new start in the other tab may claim the log.
    with run.start() as first:
        run.expect_second_copy_refused(first)
        first.keys("End")
        first.expect_exit(0)
    other = 1
    run.browsers[0].open(run.url, other)
    run.browsers[0].wait_state("running", other)

# The on-screen keys by their accessible names, as the headless mixer's words.
TOUCH_KEYS = {"Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right", "Home": "Home",
              "Insert": "Save colour (Ins)", "End": "End"}
ACCESSIBLE_NAMES = ["Up", "Left", "Down", "Right", "Home", "Save colour (Ins)", "End"]
SPOKEN = "() => document.getElementById('spoken').textContent"


def tap(browser, *words):
    for word in words:
        name = TOUCH_KEYS[word]
        browser.call("tap", selector=f"button.key[aria-label='{name}'], button.key:text-is('{name}')")


def expect_spoken(browser, wanted, label):
    try:
        wait_for(f"the words {wanted!r}", lambda: browser.evaluate(SPOKEN) == wanted)
    except Failure:
        raise Failure(f"{label}: the page says {browser.evaluate(SPOKEN)!r}, expected {wanted!r}")


def touch_case(run, width, height, scale, min_width_share):
    browser = run.browser(viewport={"width": width, "height": height}, touch=True, scale=scale)
    run.start_page(browser)
    names = browser.evaluate("""() => [...document.querySelectorAll('button.key')].map((button) =>
        button.getAttribute('aria-label') || button.textContent)""")
    if sorted(names) != sorted(ACCESSIBLE_NAMES):
        raise Failure(f"the on-screen keys are named {names}")
    expect_layout(browser, f"{width}x{height}", min_width_share)
    if browser.evaluate("() => document.activeElement === document.getElementById('text')"):
        raise Failure("the text field has the focus before a description is asked for")
    # The shared sequences that the on-screen keys can give, tapped.
    tapped = 0
    for _, words, levels in shared_keys.key_sequences():
        if not set(words.split()) <= set(TOUCH_KEYS):
            continue
        run.start_page(browser)
        tap(browser, *words.split())
        run.expect_canvas(browser, words.split(), levels, f"screen after tapping {words}")
        tapped += 1
    if tapped < 5:
        raise Failure(f"only {tapped} shared sequences can be tapped")
    run.start_page(browser)
    tap(browser, "Up", "Up", "Right", "Down", "Down", "Down", "Right")
    expect_spoken(browser, "Blue 1, green 20, red 63; red selected", "after taps")
    # Held, Up repeats as a held key does.
    browser.call("tap", selector="button.key[aria-label='Up']", hold=1500)
    spoken = browser.evaluate(SPOKEN)
    red = int(spoken.split("red ")[1].split(";")[0])
    steps = (red - 63) % 64
    if steps < 5:
        raise Failure(f"Up held for 1.5 s stepped {steps} times: {spoken!r}")
    words = ["Up", "Up", "Right", "Down", "Down", "Down", "Right"] + ["Up"] * steps
    run.expect_canvas(browser, words, (red, 20, 1), "screen after holding Up")
    return browser, words


def soft_keyboard(run, browser, words):
    """A description from a phone's keyboard: inserted text, a composition, Backspace
    and Enter as edits of the field."""
    tap(browser, "Insert")
    if not browser.evaluate("() => document.activeElement === document.getElementById('text')"):
        raise Failure("Save colour (Ins) does not give the text field the focus")
    expect_spoken(browser, "Color Description:", "at the prompt")
    browser.call("insertText", text="Teal \u00e9x")
    browser.evaluate("""() => document.getElementById('text').dispatchEvent(new InputEvent('beforeinput',
        {inputType: 'deleteContentBackward', cancelable: true, bubbles: true}))""")
    browser.call("cdp", method="Input.imeSetComposition", params={"text": "\u306b", "selectionStart": 1,
                                                                   "selectionEnd": 1})
    browser.call("cdp", method="Input.insertText", params={"text": "o"})
    expect_spoken(browser, "Color Description: Teal \u00e9o", "while typing")
    browser.evaluate("""() => document.getElementById('text').dispatchEvent(new InputEvent('beforeinput',
        {inputType: 'insertLineBreak', cancelable: true, bubbles: true}))""")
    words = words + ["Insert", "type:Teal \u00e9x", "BackSpace", "type:o", "Return"]
    run.expect_canvas(browser, words, False, "status line after the soft keyboard's Enter")
    if browser.evaluate("() => document.activeElement === document.getElementById('text')"):
        raise Failure("the text field keeps the focus after the description")
    # A newline in inserted text is Enter too.
    tap(browser, "Insert")
    browser.call("insertText", text="two\n")
    words = words + ["Insert", "type:two", "Return"]
    run.expect_canvas(browser, words, False, "status line after a newline in inserted text")
    spoken = browser.evaluate(SPOKEN)
    if not spoken.startswith("Colour saved. Blue 1, green 20, red "):
        raise Failure(f"after the save the page says {spoken!r}")
    run.expect_download(browser, "COLORS.TXT", run.headless.log(words), "after descriptions from a soft keyboard")


@case
def phone(run):
    browser, words = touch_case(run, 390, 844, 3, 0.9)
    soft_keyboard(run, browser, words)
    # Turned sideways: the keys beside the picture.
    browser.call("viewport", width=844, height=390)
    wait_for("the keys beside the picture", lambda: browser.evaluate(
        "() => vgamix.fitted === '844x390' && document.getElementById('app').classList.contains('beside')"))
    expect_layout(browser, "844x390")


@case
def tablet(run):
    browser, words = touch_case(run, 1180, 820, 2, 0.6)
    browser.call("viewport", width=820, height=1180)
    wait_for("the picture refitted", lambda: (lambda layout: layout["fitted"] == "820x1180" and
                                              layout["canvas"][2] <= 820)(browser.evaluate(LAYOUT)))
    expect_layout(browser, "820x1180", 0.9)


# Phones held sideways and small landscape windows: (width, height, device pixel ratio).
SIDEWAYS = [(640, 360, 3), (740, 360, 3), (844, 390, 3), (915, 412, 2.625)]


def expect_tall_picture(layout, scale, label):
    """The picture at least 90 % of the viewport's height; a whole multiple of device
    pixels if one no larger than it fills 90 %, and then exactly that."""
    canvas = layout["canvas"]
    shown = canvas[3] - canvas[1]
    if shown < 0.9 * layout["height"]:
        raise Failure(f"{label}: the picture is {canvas[2] - canvas[0]} x {shown}, "
                      f"less than 90 % of the height {layout['height']}")
    devices = shown * scale / HEIGHT
    if layout["exact"]:
        if abs(devices - round(devices)) > 0.01 or layout["rendering"] != "pixelated":
            raise Failure(f"{label}: an exact picture {shown} high is {devices:.3f} device pixels a pixel, "
                          f"scaled {layout['rendering']}")
    else:
        whole = int(devices)
        if whole >= 1 and whole * HEIGHT / scale >= 0.9 * layout["height"]:
            raise Failure(f"{label}: the picture is {shown} high, not the whole multiple x{whole} "
                          f"({whole * HEIGHT / scale:.1f} high) that fills 90 % of the height")


@case
def sideways(run):
    """Held sideways, the picture takes the height, the keys a column beside it."""
    for width, height, scale in SIDEWAYS:
        label = f"{width}x{height} sideways"
        browser = run.browser(viewport={"width": width, "height": height}, touch=True, scale=scale)
        run.start_page(browser)
        layout = expect_layout(browser, label)
        expect_tall_picture(layout, scale, label)
        canvas = layout["canvas"]
        for name, *box in layout["controls"]:
            if box[0] < canvas[2]:
                raise Failure(f"{label}: {name!r} is not beside the picture: {box}, canvas {canvas}")
        tap(browser, "Up", "Right", "Down")
        run.expect_canvas(browser, ["Up", "Right", "Down"], (63, 22, 0), f"screen after taps, {label}")
        browser.call("screenshot", path=os.path.join(run.work, f"sideways-{width}x{height}.png"))
        # What does not fit beside the keys opens from More, as large and as much in
        # sight; a download from there closes it again.
        hidden = ["Download COLORS.TXT"] + [name for name, *_ in layout["controls"] if name == "JSON"]
        if any(name in hidden for name, *_ in layout["controls"]):
            continue
        browser.call("tap", selector="#more")
        opened = browser.evaluate(LAYOUT)
        names = [name for name, *_ in opened["controls"]]
        if "Download COLORS.TXT" not in names:
            raise Failure(f"{label}: More shows {names}")
        for name, *box in opened["controls"]:
            if box[0] < 0 or box[1] < 0 or box[2] > width or box[3] > height or box[2] - box[0] < 44 or \
                    box[3] - box[1] < 44:
                raise Failure(f"{label}: with More open, {name!r} is {box}")
        browser.call("screenshot", path=os.path.join(run.work, f"sideways-{width}x{height}-more.png"))
        run.expect_download(browser, "COLORS.TXT", run.headless.log(["Up", "Right", "Down"]), f"from More, {label}")
        wait_for("More closed", lambda: "Download COLORS.TXT" not in [
            name for name, *_ in browser.evaluate(LAYOUT)["controls"]])
        browser.close()


TYPING_LINE = """() => { const line = document.getElementById('typing'); const r = line.getBoundingClientRect();
    const c = document.getElementById('screen').getBoundingClientRect(); const style = getComputedStyle(line);
    const v = visualViewport;
    return {shown: line.offsetParent !== null || style.position === 'fixed' && style.display !== 'none',
            text: line.textContent, box: [r.left, r.top, r.right, r.bottom], canvas: [c.left, c.top, c.right, c.bottom],
            size: parseFloat(style.fontSize), colour: style.color, background: style.backgroundColor,
            visual: [v.offsetLeft, v.offsetTop, v.offsetLeft + v.width, v.offsetTop + v.height], scale: v.scale}; }"""


def typing_line_complaint(line, wanted, covers_canvas):
    box, visual = line["box"], line["visual"]
    if not line["shown"] or line["text"] != wanted:
        return f"the line shows {line['text']!r} (shown: {line['shown']}), expected {wanted!r}"
    if line["size"] < 16:
        return f"the line's text is {line['size']} px"
    if line["colour"] == line["background"] or line["background"] in ("rgba(0, 0, 0, 0)", "transparent"):
        return f"the line is {line['colour']} on {line['background']}"
    if box[0] < visual[0] - 0.5 or box[1] < visual[1] - 0.5 or box[2] > visual[2] + 0.5 or box[3] > visual[3] + 0.5:
        return f"the line {box} is outside the visual viewport {visual}"
    if not covers_canvas and overlaps(box, line["canvas"]):
        return f"the line {box} covers the picture {line['canvas']}"
    return None


def expect_typing_line(browser, wanted, label, covers_canvas=False):
    """The page's line shows `wanted`, readable, inside the visual viewport (once the
    page has followed the viewport's change)."""
    try:
        wait_for(f"the line {wanted!r}", lambda: typing_line_complaint(
            browser.evaluate(TYPING_LINE), wanted, covers_canvas) is None)
    except Failure:
        line = browser.evaluate(TYPING_LINE)
        raise Failure(f"{label}: {typing_line_complaint(line, wanted, covers_canvas)}: {line}") from None


@case
def typing_line(run):
    """While a description is typed on a phone whose keyboard takes 42 % of the height,
    the prompt and the text are a line of the page too, in its own colours, above the
    keyboard; the canvas shows what it always does. A zoomed-in page keeps the line in
    what is seen of it."""
    width, height = 360, 640
    browser = run.browser(viewport={"width": width, "height": height}, touch=True, scale=3)
    run.start_page(browser)
    tap(browser, "Up", "Insert")
    browser.call("viewport", width=width, height=round(height * 0.58))
    browser.call("insertText", text="Deep sea")
    words = ["Up", "Insert", "type:Deep sea"]
    run.expect_canvas(browser, words, False, "prompt with the keyboard up")
    expect_typing_line(browser, "Color Description: Deep sea", "keyboard up")
    browser.call("screenshot", path=os.path.join(run.work, "typing-keyboard-up.png"))
    # Pinched in, the visible part is a piece of the page: the line follows it.
    browser.call("cdp", method="Emulation.setPageScaleFactor", params={"pageScaleFactor": 2})
    browser.call("cdp", method="Input.synthesizeScrollGesture",
                 params={"x": 100, "y": 100, "xDistance": -80, "yDistance": -60, "gestureSourceType": "mouse"})
    wait_for("the page zoomed in and moved", lambda: browser.evaluate("() => visualViewport.offsetTop") > 0)
    browser.call("insertText", text="!")
    expect_typing_line(browser, "Color Description: Deep sea!", "zoomed in", covers_canvas=True)
    browser.call("screenshot", path=os.path.join(run.work, "typing-zoomed.png"))
    browser.call("cdp", method="Emulation.setPageScaleFactor", params={"pageScaleFactor": 1})
    browser.evaluate("""() => document.getElementById('text').dispatchEvent(new InputEvent('beforeinput',
        {inputType: 'insertLineBreak', cancelable: true, bubbles: true}))""")
    words += ["type:!", "Return"]
    run.expect_canvas(browser, words, False, "status line after the save")
    wait_for("the line gone", lambda: not browser.evaluate(TYPING_LINE)["shown"])
    browser.call("viewport", width=width, height=height)  # the keyboard gone
    run.expect_download(browser, "COLORS.TXT", run.headless.log(words), "after the description")


SAVED_NOTE = """() => { const note = document.getElementById('saved'); const r = note.getBoundingClientRect();
    const c = document.getElementById('screen').getBoundingClientRect(); const style = getComputedStyle(note);
    return {visible: note.checkVisibility({visibilityProperty: true, opacityProperty: true}), text: note.textContent,
            box: [r.left, r.top, r.right, r.bottom], canvas: [c.left, c.top, c.right, c.bottom],
            width: innerWidth, height: innerHeight, fitted: vgamix.fitted}; }"""


@case
def saved_note(run):
    """A save shows "Colour saved" beside the picture for a few seconds, while the live
    region speaks it; the picture does not move for it."""
    browser = run.browser(viewport={"width": 1400, "height": 1100})
    run.start_page(browser)
    words = []
    for width, height in [(1400, 1100), (844, 390)]:
        browser.call("viewport", width=width, height=height)
        wait_for(f"a {width}x{height} page", lambda: browser.evaluate(SAVED_NOTE)["fitted"] == f"{width}x{height}")
        before = browser.evaluate(SAVED_NOTE)
        if before["visible"]:
            raise Failure(f"{width}x{height}: the note shows before a save: {before}")
        press(browser, "Up", "Insert")
        browser.call("type", text="x")
        press(browser, "Return")
        words += ["Up", "Insert", "type:x", "Return"]
        level = 0 if len(words) == 4 else 1
        expect_spoken(browser, f"Colour saved. Blue {level}, green 23, red 63; blue selected",
                      f"after the save, {width}x{height}")
        note = wait_for("the saved note", lambda: (lambda n: n if n["visible"] else None)(
            browser.evaluate(SAVED_NOTE)))
        box, canvas = note["box"], note["canvas"]
        if note["text"] != "Colour saved":
            raise Failure(f"{width}x{height}: the note says {note['text']!r}")
        if overlaps(box, canvas) or box[0] < 0 or box[1] < 0 or box[2] > width or box[3] > height:
            raise Failure(f"{width}x{height}: the note {box} is not beside the picture {canvas} on the screen")
        if canvas != before["canvas"]:
            raise Failure(f"{width}x{height}: the picture moved from {before['canvas']} to {canvas}")
        browser.call("screenshot", path=os.path.join(run.work, f"saved-{width}x{height}.png"))
        wait_for("the note gone", lambda: not browser.evaluate(SAVED_NOTE)["visible"], timeout=10)
    run.expect_canvas(browser, words, (63, 23, 1), "screen after the saves")


@case
def long_paste(run):
    # A paste of a million characters: taken at once, the description keeps what it
    # holds, and the keys after it are not held up behind the rest.
    browser = run.browser()
    run.start_page(browser)
    press(browser, "Insert")
    browser.evaluate("""() => { const text = document.getElementById('text');
        text.value = 'ab'.repeat(500000); text.dispatchEvent(new InputEvent('input',
        {inputType: 'insertFromPaste'})); }""")
    press(browser, "Return", "Up")
    words = ["Insert", "type:" + "ab" * 30, "Return", "Up"]
    run.expect_canvas(browser, words, (63, 23, 0), "screen after the long paste")
    run.expect_download(browser, "COLORS.TXT", run.headless.log(words), "after the long paste")


@case
def spoken_words(run):
    browser = run.browser()
    run.start_page(browser)
    canvas = browser.evaluate("""() => { const c = document.getElementById('screen');
        return [c.getAttribute('role'), c.getAttribute('aria-label')]; }""")
    if canvas[0] != "img" or not canvas[1]:
        raise Failure(f"the canvas has no text alternative: {canvas}")
    if browser.evaluate("() => document.getElementById('spoken').getAttribute('aria-live')") != "polite":
        raise Failure("the words are not in a live region")
    expect_spoken(browser, "Blue 63, green 23, red 63; blue selected", "at the start")
    for keys, wanted in [(["Up", "Up", "Right", "Down"], "Blue 1, green 22, red 63; green selected"),
                         (["Right", "Down"], "Blue 1, green 22, red 62; red selected"),
                         (["Home"], "Blue 63, green 23, red 63; blue selected"),
                         (["Left", "Left"], "Blue 63, green 23, red 63; green selected")]:
        press(browser, *keys)
        expect_spoken(browser, wanted, f"after {' '.join(keys)}")
    press(browser, "Insert")
    expect_spoken(browser, "Color Description:", "at the prompt")
    browser.call("type", text="Sea")
    expect_spoken(browser, "Color Description: Sea", "while typing")
    press(browser, "Return")
    expect_spoken(browser, "Colour saved. Blue 63, green 23, red 63; green selected", "after the save")
    press(browser, "Up")
    expect_spoken(browser, "Blue 63, green 24, red 63; green selected", "after the save and Up")


@case
def installable(run):
    # The manifest, its icons and the favicons are there; the service worker keeps the
    # page, so that it starts again with no network.
    site = run.serve_copy()
    browser = run.browser()
    run.start_page(browser)
    found = browser.evaluate("""async () => {
        const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
        const sizes = async (url) => { const image = new Image(); image.src = url; await image.decode();
            return image.naturalWidth + 'x' + image.naturalHeight; };
        const icons = [];
        for (const icon of manifest.icons)
            icons.push([icon.sizes, icon.purpose, await sizes(new URL(icon.src, location.href).href)]);
        const favicons = [];
        for (const link of document.querySelectorAll('link[rel=icon]'))
            favicons.push([link.sizes.value, await sizes(link.href)]);
        return {manifest, icons, favicons, type: (await fetch('vgamix.webmanifest')).headers.get('content-type')}; }""")
    manifest = found["manifest"]
    for field, wanted in [("short_name", "vgamix"), ("display", "standalone"), ("start_url", "./"),
                          ("background_color", "#000000"), ("theme_color", "#000000")]:
        if manifest.get(field) != wanted:
            raise Failure(f"the manifest's {field} is {manifest.get(field)!r}")
    if not manifest.get("name"):
        raise Failure("the manifest has no name")
    wanted_icons = [["192x192", "any", "192x192"], ["512x512", "any", "512x512"], ["512x512", "maskable", "512x512"]]
    if found["icons"] != wanted_icons:
        raise Failure(f"the manifest's icons are {found['icons']}")
    if found["favicons"] != [["32x32", "32x32"], ["16x16", "16x16"]]:
        raise Failure(f"the favicons are {found['favicons']}")
    if found["type"] != "application/manifest+json":
        raise Failure(f"the manifest comes as {found['type']}")
    browser.evaluate("() => navigator.serviceWorker.ready.then(() => true)")
    wait_for("the service worker to control the page", lambda: browser.evaluate(
        "() => !!navigator.serviceWorker.controller"))
    press(browser, "Up")
    save(browser, "online")
    browser.call("offline", offline=True)
    run.start_page(browser)
    press(browser, "Down")
    run.expect_canvas(browser, ["Down"], (63, 23, 62), "the page started again with no network")
    run.expect_download(browser, "COLORS.BAK", run.headless.log(["Up", "Insert", "type:online", "Return"]),
                        "the log saved before, offline")
    caches = browser.evaluate("() => caches.keys()")
    if len(caches) != 1 or not caches[0].startswith("vgamix-"):
        raise Failure(f"the page's caches are {caches}")
    # A new version on the server: the next load shows it, and its cache replaces the old.
    browser.call("offline", offline=False)
    with open(os.path.join(site, "index.html")) as page:
        html = page.read()
    with open(os.path.join(site, "index.html"), "w") as page:
        page.write(html.replace("</body>", "<!-- the next version --></body>"))
    with open(os.path.join(site, "sw.js")) as worker:
        script = worker.read()
    with open(os.path.join(site, "sw.js"), "w") as worker:
        worker.write(script.replace(caches[0], caches[0] + "-next"))
    for name in ("index.html", "sw.js"):  # newer than any copy the browser holds
        later = os.path.getmtime(os.path.join(site, name)) + 60
        os.utime(os.path.join(site, name), (later, later))
    run.start_page(browser)
    if "the next version" not in browser.evaluate("() => document.documentElement.outerHTML"):
        raise Failure("after an upgrade of the site the page is the old one")
    wait_for("the new version's cache alone", lambda: browser.evaluate("() => caches.keys()") == [caches[0] + "-next"])


@case
def opened_as_file(run):
    browser = run.browser()
    browser.open("file://" + os.path.abspath(os.path.join(run.options.site, "index.html")))
    browser.call("waitFor", expression="window.vgamix && vgamix.state === 'failed'")
    text = message_of(browser)
    for needed in ("http", "make serve", "python3 -m http.server"):
        if needed not in text:
            raise Failure(f"opened as a file the page says {text!r}")


# Keys as X delivers them to a Chromium window: Tab and the keys that move the focus
# elsewhere, in the middle of a run and of a description.
FOCUS_KEYS_MID_RUN = "Up Tab Up Tab Right shift+Tab Down F6 Up F10 Left Menu Right F7 Down"
FOCUS_WORDS_MID_RUN = ["Up", "Up", "Right", "Down", "Up", "Left", "Right", "Down"]


@case
def focus_keys_in_a_window(run):
    with page_in_a_window(run) as session:
        browser, keys, type_text = session.browser, session.keys, session.type
        keys(*FOCUS_KEYS_MID_RUN.split())
        run.expect_canvas(browser, FOCUS_WORDS_MID_RUN, (63, 22, 1), "screen after Tab and the focus keys")
        keys("Insert")
        type_text("ab")
        keys("Tab")
        type_text("cd")
        keys("shift+Tab", "F6")
        type_text("e")
        keys("F10", "Menu")
        type_text("f")
        words = FOCUS_WORDS_MID_RUN + ["Insert", "type:abcdef"]
        run.expect_canvas(browser, words, (63, 22, 1), "the description typed around Tab and the focus keys")
        keys("Tab", "Return")
        words.append("Return")
        run.expect_canvas(browser, words, (63, 22, 1), "status line after Enter on a control")
        # The browser's own focus (the address bar) takes the keys; a click on the page
        # gives them back.
        keys("ctrl+l", "Up")
        session.server.run(["xdotool", "mousemove", "--window", session.window, "600", "500", "click", "1"])
        keys("Down")
        words.append("Down")
        run.expect_canvas(browser, words, (63, 21, 1), "screen after a click gave the keys back")
        run.expect_download(browser, "COLORS.TXT", run.headless.log(words), "the description typed around Tab")


@case
def leaving_mid_description(run):
    # Leaving the page asks first while a description is typed, and only then.
    browser = run.browser()
    run.start_page(browser)
    asks = "() => { const e = new Event('beforeunload', {cancelable: true}); dispatchEvent(e); return e.defaultPrevented; }"
    if browser.evaluate(asks):
        raise Failure("leaving the page asks first while no description is typed")
    press(browser, "Insert")
    browser.call("type", text="half")
    wait_for("the page to ask before it is left", lambda: browser.evaluate(asks))
    press(browser, "Return")
    wait_for("the page to let itself be left", lambda: not browser.evaluate(asks))


def message_of(browser, page=0):
    return browser.evaluate("() => document.getElementById('message').textContent", page)


def save(browser, description, page=0):
    browser.call("press", keys=["Insert"], page=page)
    browser.call("type", text=description, page=page)
    browser.call("press", keys=["Enter"], page=page)


@case
def second_tab_not_secure(run):
    # Plain http under a host name: no Web Locks, and still one tab at a time. A tab
    # that is gone (closed, crashed) answers no more, and its claim passes on.
    run.not_secure()
    browser = run.browser()
    run.start_page(browser)
    if browser.evaluate("() => window.isSecureContext || !!navigator.locks"):
        raise Failure("the page under a host name counts as a secure context; the case shows nothing")
    other = browser.call("newPage")
    browser.open(run.url, other)
    browser.wait_state("failed", other)
    if message_of(browser, other) != SECOND_COPY_MESSAGE:
        raise Failure(f"the second tab says {message_of(browser, other)!r}")
    press(browser, "Up")
    run.expect_canvas(browser, ["Up"], (63, 23, 0), "first tab after the second one stopped")
    press(browser, "End")
    browser.wait_state("ended")
    browser.open(run.url, other)
    browser.wait_state("running", other)
    # The holder crashes: its tab is gone without a word.
    browser.kill()
    browser = run.browser()
    run.start_page(browser)


@case
def two_tabs_lose_nothing(run):
    # Even two tabs at once (their claim undone behind their back) lose no saved record:
    # the second one's start adds the first one's records to the backup, and the first
    # one stops at its next save with the reason, saving nowhere.
    run.not_secure()
    browser = run.browser()
    run.start_page(browser)
    first = ["Up", "Insert", "type:one", "Return", "Up", "Insert", "type:two", "Return"]
    press(browser, "Up")
    save(browser, "one")
    press(browser, "Up")
    save(browser, "two")
    run.expect_canvas(browser, first, (63, 23, 1), "first tab after two saves")
    browser.evaluate("""() => new Promise((resolve) => { const request = indexedDB.open('vgamix');
        request.onsuccess = () => { const t = request.result.transaction('leases', 'readwrite');
            t.objectStore('leases').clear(); t.oncomplete = () => { request.result.close(); resolve(); }; }; })""")
    other = browser.call("newPage")
    browser.open(run.url, other)
    browser.wait_state("running", other)
    press(browser, "Up")
    save(browser, "three")
    browser.wait_state("failed")
    if message_of(browser) != "vgamix: COLORS.TXT was removed while it was open":
        raise Failure(f"the first tab says {message_of(browser)!r}")
    browser.call("press", keys=["ArrowDown"], page=other)
    save(browser, "four", page=other)
    second = ["Down", "Insert", "type:four", "Return"]
    run.expect_canvas(browser, second, (63, 23, 62), "second tab after its save", page=other)
    run.expect_download(browser, "COLORS.BAK", run.headless.log(first), "the first tab's records", page=other)
    run.expect_download(browser, "COLORS.TXT", run.headless.log(second), "the second tab's log", page=other)


# Another page of the site puts a record of the same length in place of the log's last
# one (its cut and its save): the length is as this page left it, the bytes are not.
REPLACE_LAST_RECORD = """async () => {
    const record = Uint8Array.from(atob('%s'), (c) => c.charCodeAt(0));
    const db = await """ + OPEN_STORAGE + """;
    await new Promise((resolve, reject) => {
        const t = db.transaction(['names', 'files', 'chunks'], 'readwrite');
        t.objectStore('names').get('COLORS.TXT').onsuccess = (named) => {
            const id = named.target.result;
            const files = t.objectStore('files');
            files.get(id).onsuccess = (found) => {
                const file = found.target.result;
                const chunks = t.objectStore('chunks');
                chunks.get([id, file.chunks - 1]).onsuccess = (last) => {
                    const bytes = last.target.result.slice();
                    bytes.set(record, bytes.length - record.length);
                    chunks.put(bytes, [id, file.chunks - 1]);
                    files.put({...file, version: (file.version || 0) + 2}, id);
                };
            };
        };
        t.oncomplete = resolve;
        t.onabort = () => reject(t.error);
    });
    db.close();
}"""

# The log as it is stored, in base64 (the page's download link gives its own copy of
# what it wrote).
STORED_LOG = """async () => {
    const db = await """ + OPEN_STORAGE + """;
    const parts = await new Promise((resolve, reject) => {
        const t = db.transaction(['names', 'chunks'], 'readonly');
        t.objectStore('names').get('COLORS.TXT').onsuccess = (named) => {
            const id = named.target.result;
            t.objectStore('chunks').getAll(IDBKeyRange.bound([id, 0], [id, Infinity])).onsuccess =
                (found) => resolve(found.target.result);
        };
        t.onabort = () => reject(t.error);
    });
    db.close();
    return btoa(parts.map((part) => String.fromCharCode(...part)).join(''));
}"""

@case
def last_record_replaced_by_another_page(run):
    # The next save stops with the reason and adds nothing after the other page's bytes.
    one = run.headless.log(["Insert", "type:one", "Return"])[len(EMPTY_LOG):]
    other = run.headless.log(["Down", "Insert", "type:two", "Return"])[len(EMPTY_LOG):]
    if len(one) != len(other):
        raise Failure("the two records differ in length; the case shows nothing")
    browser = run.browser()
    run.start_page(browser)
    save(browser, "one")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG + one, "the log after its save")
    browser.evaluate(REPLACE_LAST_RECORD % base64.b64encode(other).decode())
    press(browser, "Down")
    save(browser, "three")
    browser.wait_state("failed")
    if message_of(browser) != "vgamix: cannot write COLORS.TXT: another page of this site changed it":
        raise Failure(f"the page says {message_of(browser)!r}")
    stored = base64.b64decode(browser.evaluate(STORED_LOG))
    if stored != EMPTY_LOG + other:
        raise Failure(f"the stored log is {stored!r}, not the one the other page left")


@case
def storage_blocked(run):
    # Site data blocked: the locks and the storage refuse, and the page says so.
    os.makedirs(os.path.join(run.profile, "Default"))
    with open(os.path.join(run.profile, "Default", "Preferences"), "w") as preferences:
        preferences.write('{"profile": {"default_content_setting_values": {"cookies": 2}}}')
    browser = run.browser()
    browser.open(run.url)
    browser.wait_state("failed")
    text = message_of(browser)
    print(f"the page says: {text}")
    prefix = "vgamix: cannot create COLORS.TXT: "
    if not text.startswith(prefix) or len(text) == len(prefix):
        raise Failure(f"with site data blocked the page says {text!r}")


@case
def earlier_storage(run):
    # A log that the page kept before its storage took chunks is this start's backup.
    browser = run.browser()
    browser.open(run.url + "no-page-here")
    old = run.headless.log(["Insert", "type:kept from before", "Return", "End"])
    browser.evaluate("""() => new Promise((resolve, reject) => { const request = indexedDB.open('vgamix', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('files');
        request.onsuccess = () => { const t = request.result.transaction('files', 'readwrite');
            t.objectStore('files').put(new Uint8Array([%s]), 'COLORS.TXT');
            t.oncomplete = () => { request.result.close(); resolve(); }; }; request.onerror = reject; })"""
                     % ",".join(str(b) for b in old))
    run.start_page(browser)
    run.expect_download(browser, "COLORS.BAK", old, "the earlier log")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG, "the new log")


@case
def startup_picture_before_the_program(run):
    # The page shows the start-up screen while the program still loads, the very picture
    # that the program's first frame draws: with the program kept from loading at all,
    # the canvas holds it.
    browser = run.browser()
    browser.call("cdp", method="Network.enable")
    browser.call("cdp", method="Network.setBlockedURLs", params={"urls": ["*vgamix.js"]})
    browser.open(run.url)
    run.expect_canvas(browser, [], False, "start-up screen with no program loaded")
    # Laid out where the running mixer has it, at its size: the first frame shows the
    # picture, not a picture that jumps once the program's script is in.
    box = "() => { const r = document.getElementById('screen').getBoundingClientRect(); return [r.width, r.height]; }"
    early = browser.evaluate(box)
    browser.call("cdp", method="Network.setBlockedURLs", params={"urls": []})
    run.start_page(browser)
    running = browser.evaluate(box)
    if early != running:
        raise Failure(f"the start-up screen is shown {early[0]} x {early[1]}, the running mixer "
                      f"{running[0]} x {running[1]}")


@case
def long_log_moved_at_once(run):
    # A start that adds a long log (2,000 records) to the backup stores the addition in
    # one durable transaction, not one for each few kilobytes, and loses nothing of it.
    browser = run.browser()
    browser.open(run.url + "no-page-here")
    old = EMPTY_LOG + b"".join(export_cases.record(f"colour {i}", i % 64, i // 64 % 64, 63 - i % 64)
                               for i in range(2000))
    browser.evaluate("""() => new Promise((resolve, reject) => { const request = indexedDB.open('vgamix', 1);
        const bytes = Uint8Array.from(atob('%s'), (c) => c.charCodeAt(0));
        request.onupgradeneeded = () => request.result.createObjectStore('files');
        request.onsuccess = () => { const t = request.result.transaction('files', 'readwrite');
            t.objectStore('files').put(bytes, 'COLORS.TXT');
            t.oncomplete = () => { request.result.close(); resolve(); }; }; request.onerror = reject; })"""
                     % base64.b64encode(old).decode())
    run.start_page(browser)
    run.expect_download(browser, "COLORS.BAK", old, "the moved records")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG, "the new log")
    appends = browser.evaluate("() => vgamix.appends")
    # The journal, the backup's addition and the new log's first line.
    if appends > 3:
        raise Failure(f"the start stored its move in {appends} durable appends")


# Saves as keys at the document, as fast as the page takes them, each with an empty
# description.
QUICK_SAVES = """async () => {
    const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true}));
    const wanted = vgamix.appends + %d;
    for (let i = 0; i < %d; ++i) { key('Insert'); key('Enter'); }
    while (vgamix.appends < wanted)
        await new Promise((resolve) => setTimeout(resolve, 5));
}"""
# How many chunks the page's storage holds COLORS.TXT in.
LOG_CHUNKS = """() => new Promise((resolve) => { const request = indexedDB.open('vgamix');
    request.onsuccess = () => { const t = request.result.transaction(['names', 'files'], 'readonly');
        t.objectStore('names').get('COLORS.TXT').onsuccess = (named) =>
            t.objectStore('files').get(named.target.result).onsuccess = (found) => resolve(found.target.result.chunks);
        t.oncomplete = () => request.result.close(); }; })"""


@case
def many_saves_packed(run):
    # A log of many saves is stored in a few large chunks once the saves pause, not one a
    # save, which the next start would read back one by one; its bytes stay as saved,
    # also after a second burst of saves is packed behind the first.
    browser = run.browser()
    run.start_page(browser)
    record = run.headless.log(["Insert", "Return"])[len(EMPTY_LOG):]
    for burst in range(2):
        browser.evaluate(QUICK_SAVES % (1000, 1000))
        wait_for("the page to pack the log's chunks", lambda: browser.evaluate(LOG_CHUNKS) <= 2 + burst,
                 timeout=10)
    print(f"2,000 saves stored in {browser.evaluate(LOG_CHUNKS)} chunks")
    run.start_page(browser)
    run.expect_download(browser, "COLORS.BAK", EMPTY_LOG + record * 2000, "the 2,000 records")


# Up keys at the document, one every 100 ms for the given ms, sent by the page itself.
KEYS_FOR_A_WHILE = """async () => {
    const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true}));
    for (const end = performance.now() + %d; performance.now() < end;) {
        key('ArrowUp');
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}"""


@case
def packing_waits_for_the_keys_to_pause(run):
    # The storage's own work waits while keys come, so that a save never waits behind
    # it: the chunks of a log's saves stay as they are while the mixer is used, and are
    # packed once the keys pause.
    browser = run.browser()
    run.start_page(browser)
    browser.evaluate(QUICK_SAVES % (100, 100))
    browser.evaluate(KEYS_FOR_A_WHILE % 2500)
    chunks = browser.evaluate(LOG_CHUNKS)
    if chunks <= 100:
        raise Failure(f"the log of 100 saves was packed into {chunks} chunks while keys came")
    wait_for("the page to pack the log's chunks once the keys pause", lambda: browser.evaluate(LOG_CHUNKS) <= 2,
             timeout=10)


# Stores COLORS.TXT as the bytes of its chunks (base64 each), the page's storage made
# if it is not there yet.
PLANT_CHUNKS = """async () => {
    const parts = %s.map((text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
    const db = await """ + OPEN_STORAGE + """;
    await new Promise((resolve, reject) => {
        const t = db.transaction(['names', 'files', 'chunks'], 'readwrite');
        t.objectStore('names').get('COLORS.TXT').onsuccess = (named) => {
            const id = named.target.result === undefined ? 1 : named.target.result;
            t.objectStore('files').get(id).onsuccess = (found) => {
                const version = found.target.result ? (found.target.result.version || 0) + 1 : 0;
                t.objectStore('chunks').delete(IDBKeyRange.bound([id, 0], [id, Infinity]));
                parts.forEach((part, index) => t.objectStore('chunks').put(part, [id, index]));
                t.objectStore('files').put({length: parts.reduce((sum, part) => sum + part.length, 0),
                                            chunks: parts.length, version}, id);
                t.objectStore('names').put(id, 'COLORS.TXT');
            };
        };
        t.oncomplete = resolve;
        t.onabort = () => reject(t.error);
    });
    db.close();
}"""


@case
def log_changed_after_the_page_read_it(run):
    # The page's first script reads the log while the program loads, before the page
    # holds it: what another page saved in it meanwhile (a record added, or a record
    # saved anew in place of one taken back) is what the start moves to the backup.
    one = run.headless.log(["Insert", "type:one", "Return"])[len(EMPTY_LOG):]
    two = run.headless.log(["Down", "Insert", "type:two", "Return"])[len(EMPTY_LOG):]
    if len(one) != len(two):
        raise Failure("the two records differ in length; the case shows nothing of a record saved anew")
    chunks = lambda *parts: PLANT_CHUNKS % json.dumps([base64.b64encode(part).decode() for part in parts])
    browser = run.browser()
    browser.call("cdp", method="Network.enable")
    backup = EMPTY_LOG
    for label, changed in (("a record added", [one, two]), ("a record saved anew", [two])):
        browser.open(run.url + "no-page-here")
        browser.evaluate(chunks(EMPTY_LOG, one))
        browser.call("cdp", method="Network.setBlockedURLs", params={"urls": ["*vgamix.js"]})
        browser.open(run.url)
        if not browser.evaluate("() => vgamixStorage.log.then((found) => !!found)"):
            raise Failure("the page's first script read no log")
        browser.evaluate(chunks(EMPTY_LOG, *changed))
        browser.call("cdp", method="Network.setBlockedURLs", params={"urls": []})
        browser.evaluate("""() => { const script = document.createElement('script');
            script.src = 'vgamix.js'; document.body.append(script); }""")
        browser.wait_state("running")
        backup += b"".join(changed)
        run.expect_download(browser, "COLORS.BAK", backup, f"the backup after a log with {label}")


FILL_STORAGE = """async () => {
    // Fills the page's storage with records of its own, halving them down to one byte.
    const db = await new Promise((resolve, reject) => { const request = indexedDB.open('filler', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('filler');
        request.onsuccess = () => resolve(request.result); request.onerror = () => reject(request.error); });
    const put = (size, key) => new Promise((resolve) => {
        const transaction = db.transaction('filler', 'readwrite', {durability: 'strict'});
        transaction.objectStore('filler').put(new Uint8Array(size).fill(7), key);
        transaction.oncomplete = () => resolve(true); transaction.onabort = () => resolve(false); });
    let count = 0;
    for (let size = 1 << 20; size >= 1; size = size / 2 | 0)
        while (count < 10000 && await put(size, count)) ++count;
    return count;
}"""


@case
def full_storage(run):
    browser = run.browser()
    run.start_page(browser)
    press(browser, "Up", "Insert")
    browser.call("type", text="stored")
    press(browser, "Return")
    words = ["Up", "Insert", "type:stored", "Return"]
    stored = run.headless.log(words + ["End"])
    run.expect_download(browser, "COLORS.TXT", stored, "before the storage is full")
    # A small quota for the page's origin, then fill it.
    usage = browser.evaluate("async () => (await navigator.storage.estimate()).usage")
    browser.call("cdp", method="Storage.overrideQuotaForOrigin",
                 params={"origin": run.url.rstrip("/"), "quotaSize": usage + 256 * 1024})
    browser.evaluate(FILL_STORAGE)
    press(browser, "Down", "Insert")
    browser.call("type", text="lost")
    press(browser, "Return")
    browser.wait_state("failed")
    text = browser.evaluate("() => document.getElementById('message').textContent")
    prefix = "vgamix: cannot write COLORS.TXT: "
    print(f"the page says: {text}")
    if not text.startswith(prefix) or len(text) == len(prefix):
        raise Failure(f"with the storage full the page says {text!r}")
    run.expect_canvas(browser, words + ["End"], None, "text-mode black after the failure")
    # The mixer has stopped: keys do nothing.
    press(browser, "Up", "Insert")
    run.expect_canvas(browser, words + ["End"], None, "black screen after keys")
    run.expect_download(browser, "COLORS.TXT", stored, "after the failure")


def choose_export(browser, name):
    """Chooses the format whose download is called `name`."""
    value = browser.evaluate("() => { const option = [...document.querySelectorAll('#format option')].find("
                             f"(o) => o.dataset.file === {json.dumps(name)}); return option ? option.value : null; }}")
    if value is None:
        raise Failure(f"the page offers no format downloaded as {name}")
    browser.call("selectOption", selector="#format", value=value)


def download_export(browser, name):
    choose_export(browser, name)
    return browser.download("#export")


def expect_exports(browser, stem_or_bytes, label, formats=export_cases.FORMATS):
    """Each format's download holds what every home's export gives for the logs."""
    for format in formats:
        name = export_cases.download_name(format)
        if format == "png" and stem_or_bytes == "empty":
            choose_export(browser, name)
            browser.call("click", selector="#export")
            wanted = export_cases.NO_EMPTY_PNG.decode().rstrip("\n")
            wait_for(f"the page to say {wanted!r}",
                     lambda: browser.evaluate("() => document.getElementById('message').textContent") == wanted)
            continue
        expected = (export_cases.expected(stem_or_bytes, format) if isinstance(stem_or_bytes, str)
                    else stem_or_bytes[format])
        try:
            suggested, data = download_export(browser, name)
        except Failure as failure:
            said = browser.evaluate("() => document.getElementById('message').textContent")
            raise Failure(f"{label}: no {format} download ({failure}); the page says {said!r}")
        if (suggested, data) != (name, expected):
            raise Failure(f"{label}: the {format} download {suggested} holds {data[:300]!r}, "
                          f"expected {expected[:300]!r}")


def expect_copies(run, browser, colour, label):
    """The copy buttons put the last saved colour on the clipboard, as a paste into a
    program takes it; with none saved the page says so."""
    browser.call("grantClipboard", origin=run.url.rstrip("/"))
    texts = [] if colour is None else [f"PALETTE <attribute>, {colour['palette']}", "#%02x%02x%02x" % colour["rgb"],
                                       "{%d, %d, %d}" % (colour["red"], colour["green"], colour["blue"])]
    for number in range(3):
        browser.evaluate("() => navigator.clipboard.writeText('before')")
        browser.call("click", selector=f"#copies button[data-copy='{number}']")
        said = "vgamix: no colour is saved yet" if colour is None else "Copied " + texts[number]
        wait_for(f"the page to say {said!r} ({label})",
                 lambda: browser.evaluate("() => document.getElementById('message').textContent") == said)
        pasted = browser.evaluate("() => navigator.clipboard.readText()")
        wanted = "before" if colour is None else texts[number]
        if pasted != wanted:
            raise Failure(f"{label}: copy button {number} left {pasted!r} on the clipboard, expected {wanted!r}")


# Chromium lets a page load start 10 downloads from a script, so no case downloads
# more between two starts of the page.
@case
def saved_colours_download_none(run):
    """With nothing saved: every format offered, in the order of the command line's
    usage, the empty exports, the PNG refused, nothing to copy."""
    browser = run.browser()
    run.start_page(browser)
    offered = browser.evaluate("() => [...document.querySelectorAll('#format option')].map((o) => o.textContent)")
    wanted_offers = list(export_cases.TITLES.values())
    if offered != wanted_offers:
        raise Failure(f"the page offers {offered}, expected {wanted_offers}")
    label = browser.evaluate("() => document.querySelector('#exports label').textContent")
    if label != "Download saved colours as":
        raise Failure(f"the page's list of formats is labelled {label!r}")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG, "at the first start")
    expect_exports(browser, "empty", "with nothing saved")
    expect_copies(run, browser, None, "with nothing saved")


def type_saves(run, browser):
    """Types the saves of the saved log; returns its bytes, as the page downloads them."""
    for word in export_cases.save_words()[:-1]:
        if word.startswith("type:"):
            browser.call("type", text=word[5:])
        else:
            press(browser, word)
    saved = export_cases.read(export_cases.SAVED_LOG)
    run.expect_download(browser, "COLORS.TXT", saved, "after the saves")
    return saved


@case
def saved_colours_download(run):
    """"Download saved colours as" each palette format gives the bytes every home's
    export gives, from the stored logs: the saved log typed in, then that log as
    COLORS.BAK and one more colour after a reload. The copy buttons copy the last colour.
    The mixer goes on as before."""
    browser = run.browser()
    run.start_page(browser)
    words = export_cases.save_words()[:-1]
    saved = type_saves(run, browser)
    expect_exports(browser, "colours", "after the saves", export_cases.FORMATS[:5])
    expect_copies(run, browser, export_cases.parse_log(saved)[-1], "after the saves")
    # Converting while the mixer waits for a key leaves it as it was.
    press(browser, "Up", "Insert")
    browser.call("type", text="after the downloads")
    press(browser, "Return")
    more = words + ["Up", "Insert", "type:after the downloads", "Return"]
    run.expect_canvas(browser, more, False, "screen after a save that followed the downloads")
    run.expect_download(browser, "COLORS.TXT", run.headless.log(more + ["End"]), "after one more save")
    saved = run.headless.log(more + ["End"])
    run.start_page(browser)  # a reload: a new start
    press(browser, "Insert")
    browser.call("type", text="newest")
    press(browser, "Return")
    newest = run.headless.log(["Insert", "type:newest", "Return", "End"])
    run.expect_download(browser, "COLORS.TXT", newest, "after the reload")
    colours = export_cases.parse_log(saved + newest[3:])
    suggested, data = download_export(browser, "colours.hex")
    wanted = "".join("%02x%02x%02x\n" % colour["rgb"] for colour in colours).encode()
    if data != wanted:
        raise Failure(f"after a reload the hex list is {data!r}, expected COLORS.BAK's and COLORS.TXT's {wanted!r}")


@case
def saved_colours_download_code(run):
    """The code and binary formats downloaded after the saves: the bytes every home's
    export gives."""
    browser = run.browser()
    run.start_page(browser)
    type_saves(run, browser)
    expect_exports(browser, "colours", "after the saves", export_cases.FORMATS[5:])


@case
def saved_colours_broken_backup(run):
    """A stored COLORS.BAK that is no log gives no download: the page says where and
    what is wrong, as the command line does."""
    name, broken, line, what = next(row for row in export_cases.broken_logs() if row[0] == "level_over_63.txt")
    browser = run.browser()
    browser.open(run.url + "no-page-here")
    # Stored as the page's first storage kept files, which it takes over at its start.
    browser.evaluate("""() => new Promise((resolve, reject) => { const request = indexedDB.open('vgamix', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('files');
        request.onsuccess = () => { const t = request.result.transaction('files', 'readwrite');
            t.objectStore('files').put(new Uint8Array([%s]), 'COLORS.BAK');
            t.oncomplete = () => { request.result.close(); resolve(); }; }; request.onerror = reject; })"""
                     % ",".join(str(b) for b in broken))
    run.start_page(browser)
    run.expect_download(browser, "COLORS.BAK", broken, "the stored backup")
    choose_export(browser, "colours.hex")
    browser.call("click", selector="#export")
    wanted = f"vgamix: COLORS.BAK:{line}: {what}"
    wait_for(f"the page to say {wanted!r}",
             lambda: browser.evaluate("() => document.getElementById('message').textContent") == wanted)
    if browser.evaluate("() => document.getElementById('export').getAttribute('href')") != "#":
        raise Failure("the hex list link leads to a download after all")


def give_files(browser, files, how):
    """Hands the page [(name, bytes)] as the user would: dropped on it, or chosen with
    the "Bring in a palette" file chooser."""
    listed = json.dumps([(name, base64.b64encode(data).decode()) for name, data in files])
    browser.evaluate(f"""() => {{
        const given = new DataTransfer();
        for (const [name, coded] of {listed})
            given.items.add(new File([Uint8Array.from(atob(coded), (c) => c.charCodeAt(0))], name));
        if ('{how}' === 'drop') {{
            document.getElementById('screen').dispatchEvent(new DragEvent('dragover', {{dataTransfer: given,
                bubbles: true, cancelable: true}}));
            document.getElementById('screen').dispatchEvent(new DragEvent('drop', {{dataTransfer: given,
                bubbles: true, cancelable: true}}));
        }} else {{
            const input = document.getElementById('palettes');
            input.files = given.files;
            input.dispatchEvent(new Event('change', {{bubbles: true}}));
        }}
    }}""")


def brought_in(browser, count):
    """The page's words after its `count`-th import, and how the import ended."""
    wait_for(f"import {count} to end", lambda: browser.evaluate("() => vgamix.imports || 0") >= count)
    return (browser.evaluate("() => document.getElementById('brought').textContent"),
            browser.evaluate("() => vgamix.importStatus"))


@case
def bring_in_palettes(run):
    """Palettes dropped on the page or chosen with "Bring in a palette" go through the
    program's own import: refused while the page's mixer holds the log, added whole to
    COLORS.TXT once it has ended and shown one line a colour; a fault anywhere adds
    nothing; the next start carries the colours into COLORS.BAK."""
    from import_test import FIXTURES as PALETTE_FOLDER, PALETTES, expected
    names = ["sunset.gpl", "lospec.hex", "paintnet.txt"]
    files = [(name, read_file(os.path.join(PALETTE_FOLDER, name))) for name in names]
    records, lines = expected([colour for name in names for colour in PALETTES[name]])
    browser = run.browser()
    run.start_page(browser)
    give_files(browser, files, "drop")
    got = brought_in(browser, 1)
    refused = SECOND_COPY_MESSAGE + "\nThe mixer on this page holds the log while it runs: press End, then bring " \
        "the palette in."
    if got != (refused, 1):
        raise Failure(f"an import beside the running mixer: {got!r}")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG, "after the refused import")
    press(browser, "End")
    browser.wait_state("ended")
    give_files(browser, files, "choose")
    got = brought_in(browser, 2)
    wanted = ("Brought in from " + ", ".join(names) + ":\n" + lines.decode(), 0)
    if got != wanted:
        raise Failure(f"the import after End: {got!r}, expected {wanted!r}")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG + records, "after the import")
    give_files(browser, files[:1] + [("bad.gpl", b"GIMP Palette\n1 2 3\n4 5\n")], "drop")
    got = brought_in(browser, 3)
    if got != ('vgamix: bad.gpl:3: expected a colour, "R G B name"\n', 1):
        raise Failure(f"an import with a fault: {got!r}")
    run.expect_download(browser, "COLORS.TXT", EMPTY_LOG + records, "after the import with a fault")
    browser.call("click", selector="#screen")
    press(browser, "Return")
    browser.wait_state("running")
    run.expect_download(browser, "COLORS.BAK", EMPTY_LOG + records, "after the next start")


def read_file(path):
    with open(path, "rb") as file:
        return file.read()


def add_arguments(parser):
    for option in ("--site", "--headless", "--probe"):
        parser.add_argument(option)


if __name__ == "__main__":
    sys.exit(main(CASES, add_arguments, Run))
