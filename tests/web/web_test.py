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

import argparse
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser, PageServer  # noqa: E402
import key_sequences as shared_keys  # noqa: E402
from screens import DESCRIPTION, Failure, Headless, expect_picture, wait_for  # noqa: E402

# Ports of their own, far from the usual development servers; one a case. Two checkouts
# tested side by side on one machine give each its own range.
FIRST_PORT = int(os.environ.get("VGAMIX_WEB_TEST_PORT", "47310"))

EMPTY_LOG = b"'\r\n"

# xdotool key names as the browser's keys.
BROWSER_KEYS = {
    "Up": "ArrowUp", "Down": "ArrowDown", "Left": "ArrowLeft", "Right": "ArrowRight", "Prior": "PageUp",
    "Next": "PageDown", "Return": "Enter", "BackSpace": "Backspace", "space": "Space",
}
# The keypad with NumLock off: what the key says, the key it is, its Windows key code.
KEYPAD = {
    "KP_Up": ("ArrowUp", "Numpad8", 38), "KP_Down": ("ArrowDown", "Numpad2", 40),
    "KP_Left": ("ArrowLeft", "Numpad4", 37), "KP_Right": ("ArrowRight", "Numpad6", 39),
    "KP_Home": ("Home", "Numpad7", 36), "KP_End": ("End", "Numpad1", 35),
    "KP_Insert": ("Insert", "Numpad0", 45),
}


# xdotool's modifier names as Playwright's, and as the bits of Chromium's key events.
MODIFIERS = {"ctrl": ("Control", 2), "alt": ("Alt", 1), "shift": ("Shift", 8)}


def browser_keys(names):
    """xdotool key names as keys for the driver. Num_Lock switches the keypad between
    arrows and digits, and Shift turns that round, as X gives them to the browser."""
    keys = []
    num_lock = False
    for name in names:
        *modifiers, base = name.split("+")
        playwright = [MODIFIERS[modifier][0] for modifier in modifiers]
        bits = sum(MODIFIERS[modifier][1] for modifier in modifiers)
        if base == "Num_Lock":
            num_lock = not num_lock
        elif base in KEYPAD and num_lock != ("shift" in modifiers):
            digit = KEYPAD[base][1][-1]
            keys.append({"key": digit, "code": KEYPAD[base][1], "keyCode": 96 + int(digit), "location": 3,
                         "text": digit, "modifiers": bits})
        elif base in KEYPAD:
            key, code, key_code = KEYPAD[base]
            keys.append({"key": key, "code": code, "keyCode": key_code, "location": 3, "modifiers": bits})
        else:
            keys.append("+".join(playwright + [BROWSER_KEYS.get(base, base)]))
    return keys


class Run:
    """One case: its folder, the served page, a browser."""

    def __init__(self, options, name, port):
        self.options = options
        self.folder = os.path.join(options.work, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.headless = Headless(options.headless, self.folder)
        self.server = PageServer(options.site, port)
        self.url = self.server.url
        self.profile = os.path.join(self.folder, "profile")
        self.browsers = []

    def browser(self):
        browser = Browser(self.profile)
        self.browsers.append(browser)
        return browser

    def start(self, browser, page=0):
        browser.open(self.url, page)
        browser.wait_state("running", page)

    def expect_canvas(self, browser, words, levels=None, label="screen", page=0):
        expect_picture(self.headless, lambda: browser.canvas(page), words, levels, f"canvas to show the {label}")

    def expect_download(self, browser, name, expected, label):
        """Waits until the link downloads `expected` (the page stores a new start's files
        after its first frame)."""
        selector = "#log" if name == "COLORS.TXT" else "#backup"
        last = {}

        def matches():
            if browser.evaluate(f"() => document.querySelector('{selector}').getAttribute('href')") == "#":
                last["data"] = None
                return False
            suggested, last["data"] = browser.download(selector)
            if suggested != name:
                raise Failure(f"the {name} link suggests the name {suggested}")
            return last["data"] == expected

        try:
            wait_for(f"{name} to download", matches, interval=0.1)
        except Failure:
            if last.get("data") is None:
                raise Failure(f"{label}: the page has no {name} to download")
            raise Failure(f"{label}: {name} is {last['data']!r}, expected {expected!r}")

    def stop(self):
        for browser in self.browsers:
            browser.close()
        self.server.stop()


def press(browser, *names):
    browser.call("press", keys=browser_keys(names))


CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


@case
def key_sequences(run):
    browser = run.browser()
    run.start(browser)
    run.expect_canvas(browser, [], None, "start-up screen")
    for window_keys, words, levels in shared_keys.key_sequences():
        run.start(browser)  # a reload is a new start
        press(browser, *window_keys.split())
        run.expect_canvas(browser, words.split(), levels, f"screen after {window_keys}")


@case
def canvas_size(run):
    # The largest whole multiple of 640 x 480 that fits above the buttons, re-fitted as
    # the window changes; the picture stays as it was.
    browser = run.browser()
    run.start(browser)
    press(browser, "Up")
    for width, height, wanted in [(1400, 1100, 1280), (900, 620, 640), (2000, 1600, 1920), (700, 400, 640)]:
        browser.call("viewport", width=width, height=height)
        def fits():
            return browser.evaluate("() => { const box = document.getElementById('screen').getBoundingClientRect(); "
                                    "return [box.width, box.height]; }") == [wanted, wanted * 3 // 4]
        wait_for(f"a canvas {wanted} wide in a {width}x{height} window", fits)
        if browser.evaluate("() => getComputedStyle(document.getElementById('screen')).imageRendering") != "pixelated":
            raise Failure("the canvas is scaled with smoothing")
    run.expect_canvas(browser, ["Up"], (63, 23, 0), "screen after the resizes")


@case
def modified_keys(run):
    browser = run.browser()
    run.start(browser)
    # Ctrl and Alt make the arrow block's keys codes the mixer ignores, or none; Shift
    # leaves them as they are. Keys the mixer does not use keep the browser's action.
    browser.evaluate("""() => { window.prevented = [];
        document.addEventListener('keydown', (e) => {
            if (!['Control', 'Alt', 'Shift'].includes(e.key)) prevented.push(e.key + ':' + e.defaultPrevented); }); }""")
    browser.call("press", keys=["Control+ArrowLeft", "Control+ArrowRight", "Control+Home", "Control+End",
                                "Control+ArrowUp", "Control+Insert", "Alt+ArrowDown", "Alt+End", "Shift+ArrowUp",
                                "Shift+ArrowRight", "Control+Enter", "F1"])
    run.expect_canvas(browser, ["Up", "Right"], (63, 23, 0), "screen after the modified keys")
    prevented = browser.evaluate("() => prevented")
    wanted = ["ArrowLeft:false", "ArrowRight:false", "Home:false", "End:false", "ArrowUp:false", "Insert:false",
              "ArrowDown:false", "End:false", "ArrowUp:true", "ArrowRight:true", "Enter:false", "F1:false"]
    if prevented != wanted:
        raise Failure(f"default actions prevented: {prevented}, expected {wanted}")
    # Playwright's keyboard.type gives accented letters as an input method would.
    press(browser, "Insert")
    browser.call("type", text="ab")
    browser.call("press", keys=["Control+a", "Alt+b", "Enter"])
    run.expect_canvas(browser, ["Up", "Right", "Insert", "type:ab", "Return"], (63, 23, 0),
                      "status line after a save with Ctrl and Alt letters")


@case
def typed_description(run):
    browser = run.browser()
    run.start(browser)
    press(browser, "Up", "Insert")
    browser.call("type", text=DESCRIPTION)
    run.expect_canvas(browser, ["Up", "Insert", "type:" + DESCRIPTION], (63, 23, 0), "echoed description")
    press(browser, "BackSpace", "Return", "Down", "Insert")
    browser.call("type", text="second")
    press(browser, "Return")
    words = ["Up", "Insert", "type:" + DESCRIPTION, "BackSpace", "Return", "Down", "Insert", "type:second",
             "Return"]
    run.expect_canvas(browser, words, (63, 23, 63), "status line after two saves")
    expected = run.headless.log(words + ["End"])
    if expected.count(b"\r\n") != 9 or b"\x82" not in expected:
        raise Failure(f"the headless log does not hold two records with an \u00e9: {expected!r}")
    # Mid-session, then after End: the same bytes.
    run.expect_download(browser, "COLORS.TXT", expected, "before End")
    press(browser, "End")
    browser.wait_state("ended")
    run.expect_canvas(browser, words + ["End"], None, "text-mode black after End")
    run.expect_download(browser, "COLORS.TXT", expected, "after End")


@case
def paste(run):
    # A paste arrives whole; its line breaks and what has no CP437 form are dropped.
    browser = run.browser()
    run.start(browser)
    press(browser, "Insert")
    browser.evaluate("""() => { const text = document.getElementById('text');
        text.value = 'pasted\\r\\nline \\u00fc\\u2603'; text.dispatchEvent(new InputEvent('input',
        {inputType: 'insertFromPaste'})); }""")
    press(browser, "Return")
    words = ["Insert", "type:pastedline \u00fc", "Return"]
    run.expect_canvas(browser, words, None, "status line after a pasted description")
    run.expect_download(browser, "COLORS.TXT", run.headless.log(words), "after the paste")


@case
def save_button(run):
    browser = run.browser()
    run.start(browser)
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
    run.start(browser)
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
    # Any key starts anew; the run's records go to the backup.
    press(browser, "x")
    browser.wait_state("running")
    run.expect_canvas(browser, [], None, "start-up screen after a key")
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
    run.start(browser)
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
    run.start(browser)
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
    run.start(browser)
    # The backup holds every earlier start's records, oldest first.
    run.expect_download(browser, "COLORS.BAK", saved + crashed[len(EMPTY_LOG):], "after a crash of the browser")


@case
def second_tab(run):
    browser = run.browser()
    run.start(browser)
    other = browser.call("newPage")
    browser.open(run.url, other)
    browser.wait_state("failed", other)
    text = browser.evaluate("() => document.getElementById('message').textContent", other)
    if text != "vgamix: COLORS.TXT is in use by another vgamix":
        raise Failure(f"the second tab says {text!r}")
    # The first tab goes on; once it has ended, a new start in the other tab may claim the log.
    press(browser, "Up")
    run.expect_canvas(browser, ["Up"], (63, 23, 0), "first tab after the second one stopped")
    press(browser, "End")
    browser.wait_state("ended")
    browser.open(run.url, other)
    browser.wait_state("running", other)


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
    run.start(browser)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--site")
    parser.add_argument("--headless")
    parser.add_argument("--work", default=tempfile.gettempdir())
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    if options.case not in CASES:
        parser.error(f"unknown case {options.case}; cases: {', '.join(CASES)}")
    try:
        run = Run(options, options.case, FIRST_PORT + list(CASES).index(options.case))
        try:
            CASES[options.case](run)
        finally:
            run.stop()
    except Failure as failure:
        print(f"FAILED {options.case}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {options.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
