#!/usr/bin/python3
"""The figures of bench/web.sh. The page is served on 127.0.0.1 at a port of its own."""

import base64
import gzip
import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import OPEN_STORAGE, Browser, PageServer, children  # noqa: E402

PORT = int(os.environ.get("VGAMIX_WEB_BENCH_PORT", "23290"))
LOADS = 20  # of each page, a first visit and a later one a round; a first frame varies by a frame or two
KEYS = 60
IDLE_ROUNDS = 3
IDLE_SECONDS = 5
SAVE_MARKS = (0, 1000, 10000)
SAVE_SAMPLES = 15
START_MARKS = (0, 2000, 10000)
PACKED_SIZE = 1 << 18  # as the page packs a log's chunks
UNPACKED = 10000  # a log of that many records left one chunk a save
START_ROUNDS = 5


def cpu_ns(pid):
    """On-CPU nanoseconds of all the threads of a process."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass
    return total


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as text:
        return text.read().split(b"\0")


def wake_ups(pid):
    """Context switches of all the threads of a process: how often it woke."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def descendants(pid):
    found = []
    for child in children(pid):
        found += [child] + descendants(child)
    return found


def renderers(browser):
    """The pages' renderer processes of a browser (the driver's Chromium and those it
    started, through its zygote), not those of the browser's own interface."""
    pages = []
    for pid in descendants(browser.process.pid):
        line = b" ".join(command_line(pid))  # Chromium puts its arguments in one string
        if b"--type=renderer" in line and b"--top-chrome-webui" not in line:
            pages.append(pid)
    return pages


def idle(browser, seconds=IDLE_SECONDS):
    """The renderers' wake-ups a second and share of a core over `seconds` of quiet."""
    pids = renderers(browser)
    if not pids:
        raise SystemExit("web: no renderer process found")
    time.sleep(1)
    woke = sum(wake_ups(pid) for pid in pids)
    used = sum(cpu_ns(pid) for pid in pids)
    time.sleep(seconds)
    woke = sum(wake_ups(pid) for pid in pids) - woke
    used = sum(cpu_ns(pid) for pid in pids) - used
    return woke / seconds, used / (seconds * 1e9) * 100


def spread(values, unit, digits=1):
    return (f"median {statistics.median(values):.{digits}f}{unit} "
            f"(min {min(values):.{digits}f}, max {max(values):.{digits}f})")


# A page of the same shape that does nothing: a canvas drawn once.
STATIC_PAGE = """<!doctype html><html lang="en"><head><meta charset="utf-8"><title>static</title></head>
<body style="margin:0;background:#000"><canvas id="screen" width="640" height="480"></canvas><script>
const context = document.getElementById('screen').getContext('2d', {alpha: false});
context.fillStyle = '#55f'; context.fillRect(100, 100, 200, 100);
window.vgamix = {state: 'running', frames: 1, firstFrame: performance.now()};
</script></body></html>
"""
STATIC_PIXEL = (200, 150)  # in the rectangle it draws
STATIC_COLOUR = [0x55, 0x55, 0xff]

# The floor of a key: a page that takes a key and makes the one drawing call that the
# mixer's frame makes for it, putImageData of an area, here of 200 x 150 pixels.
FLOOR_PAGE = """<!doctype html><html lang="en"><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0;background:#000"><canvas id="screen" width="640" height="480"></canvas><script>
const context = document.getElementById('screen').getContext('2d', {alpha: false});
const image = new ImageData(640, 480);
let turn = 0;
const paint = () => {
    const value = turn++ % 2 ? 255 : 40;
    for (let y = 100; y < 250; ++y)
        for (let x = 100; x < 300; ++x)
            image.data.set([value, 93, 255 - value, 255], (y * 640 + x) * 4);
    context.putImageData(image, 0, 0, 100, 100, 200, 150);
};
paint();
document.addEventListener('keydown', paint);
window.vgamix = {state: 'running', frames: 1};
</script></body></html>
"""
FLOOR_PIXEL = (200, 175)

# Where a pixel of the canvas (640 x 480) is in the viewport, and its colour now.
CANVAS_POINT = """() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    const [x, y] = %s;
    const rgb = Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
    return [Math.round(box.left + (x + 0.5) * box.width / 640), Math.round(box.top + (y + 0.5) * box.height / 480), rgb];
}"""
# The mixer's preview of the colour on black: Up and Down change it.
PREVIEW = (200, 250)
# The page as it stays: the program waits for keys. Where the words and controls beside
# the picture show: points across the left edge of the border of the button that shows
# the on-screen keys, in the viewport.
SETTLED = "() => window.vgamix && vgamix.state === 'running' && vgamix.waiting"
SIDE_POINTS = """() => {
    const box = document.getElementById('show-keys').getBoundingClientRect();
    const y = Math.round(box.top + box.height / 2);
    return [-1, 0, 1, 2].map((dx) => [Math.floor(box.left) + dx, y]);
}"""
# Stores a log of the records (base64) as COLORS.TXT, as the page's saves leave it: one
# chunk a save, and once the saves pause the chunks at the end packed into chunks of up to
# 256 KiB (with `packed` 0, as a run that ended right after its saves leaves them); the
# backup is emptied.
PLANT_LOG = """async () => {
    const bytes = Uint8Array.from(atob('%s'), (c) => c.charCodeAt(0));
    const first = 3, record = %d, packed = %d;
    const db = await """ + OPEN_STORAGE + """;
    await new Promise((resolve, reject) => {
        const t = db.transaction(['names', 'files', 'chunks', 'leases'], 'readwrite');
        for (const name of ['names', 'files', 'chunks', 'leases'])
            t.objectStore(name).clear();
        const saves = [bytes.subarray(0, first)];
        for (let at = first; at < bytes.length; at += record)
            saves.push(bytes.subarray(at, at + record));
        const parts = [];
        for (let at = 0; at < saves.length;) {
            let end = at + 1, length = saves[at].length;
            while (packed && end < saves.length && length + saves[end].length <= packed)
                length += saves[end++].length;
            const part = new Uint8Array(length);
            saves.slice(at, end).reduce((offset, save) => (part.set(save, offset), offset + save.length), 0);
            parts.push(part);
            at = end;
        }
        t.objectStore('files').put({length: bytes.length, chunks: parts.length}, 1);
        parts.forEach((part, index) => t.objectStore('chunks').put(part, [1, index]));
        t.objectStore('names').put(1, 'COLORS.TXT');
        t.oncomplete = resolve;
        t.onabort = () => reject(t.error);
    });
    db.close();
}"""

# One durable write of a record's bytes in one transaction, timed as a save is.
ONE_WRITE = """async () => {
    const db = await new Promise((resolve) => {
        const request = indexedDB.open('bench-floor', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('chunks');
        request.onsuccess = () => resolve(request.result);
    });
    const bytes = new Uint8Array(%d).fill(39);
    const start = performance.now();
    await new Promise((resolve) => {
        const t = db.transaction('chunks', 'readwrite', {durability: 'strict'});
        t.objectStore('chunks').put(bytes, Math.random());
        t.oncomplete = resolve;
    });
    const took = performance.now() - start;
    db.close();
    return took;
}"""

# Saves as keys at the document, as fast as the page takes them.
SAVES = """async (count) => {
    const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true}));
    const wanted = vgamix.appends + count;
    for (let i = 0; i < count; ++i) { key('Insert'); key('Enter'); }
    while (vgamix.appends < wanted)
        await new Promise((resolve) => setTimeout(resolve, 5));
}"""
# One save, timed from its Insert to the save acknowledged: its record stored durably
# and the program back waiting for keys with the screen shown (a save that leaves the
# screen as it was shows no new frame to time); also to the record stored alone. The
# page stamps both moments; the benchmark looks at them only once the save is surely
# over, so that nothing of its own runs on the page meanwhile (a look after every task
# would hold up each of the storage's answers behind it, which a user's page never
# has, and the durable write beside it has none either).
ONE_SAVE = """async () => {
    const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true}));
    const wanted = vgamix.appends + 1;
    const start = performance.now();
    key('Insert'); key('Enter');
    while (vgamix.appends < wanted || !vgamix.waiting)
        await new Promise((resolve) => setTimeout(resolve, 20));
    return [vgamix.waitingSince - start, vgamix.storedAt - start];
}"""


def record_bytes(index):
    blue, green, red = index % 64, index // 64 % 64, 63 - index % 64
    return (b"'  DESCRIPTION: " + (b"colour %d" % index).ljust(60) + b"\r\n" +
            b"'  BLUE = %3d    GREEN = %3d    RED = %3d \r\n" % (blue, green, red) +
            b"'  PALETTE <attribute>, %8d \r\n'\r\n" % (65536 * blue + 256 * green + red))


def main():
    site = sys.argv[1]
    total_plain = total_gzip = 0
    names = sorted(name for name in os.listdir(site) if os.path.isfile(os.path.join(site, name)))
    for name in names:
        with open(os.path.join(site, name), "rb") as file:
            data = file.read()
        packed = len(gzip.compress(data, 9))
        total_plain += len(data)
        total_gzip += packed
        if name in ("index.html", "vgamix.js", "vgamix.wasm", "sw.js"):
            print(f"{name}: {len(data) / 1024:.1f} KiB, gzip {packed / 1024:.1f} KiB")
    print(f"all {len(names)} files (icons and manifest included): {total_plain / 1024:.1f} KiB, "
          f"gzip {total_gzip / 1024:.1f} KiB")

    with tempfile.TemporaryDirectory() as work, PageServer(site, PORT) as server:
        sites = {}
        for name, text in (("static", STATIC_PAGE), ("floor", FLOOR_PAGE)):
            sites[name] = os.path.join(work, name)
            os.makedirs(sites[name])
            with open(os.path.join(sites[name], "index.html"), "w") as page:
                page.write(text)
        with PageServer(sites["static"], PORT + 1) as static_server, \
                PageServer(sites["floor"], PORT + 2) as floor_server:
            # Where the mixer's preview of the colour on black is on the screen, and its
            # colour at the start and after Up.
            probe = Browser(os.path.join(work, "probe"))
            try:
                probe.open(server.url)
                probe.wait_state("running")
                preview_x, preview_y, start_rgb = probe.evaluate(CANVAS_POINT % list(PREVIEW))
                probe.call("press", keys=["ArrowUp"])
                probe.call("waitFor", expression="vgamix.frames > 1")
                up_rgb = probe.evaluate(CANVAS_POINT % list(PREVIEW))[2]
            finally:
                probe.close()

            # First frames, on the screen: from the navigation (from about:blank) to the
            # compositor's first frame that shows the picture (the mixer's preview of its
            # starting colour, the static page's rectangle), and for the page to the
            # frame from which on the screen shows the words and controls beside it as
            # they stay (a point of a button's border, where it is once the program
            # waits for keys and half a second has passed). A new profile for each page each round: the first
            # visit opens its storage for the first time (and registers the service
            # worker); the later visit comes after it, in the same profile.
            loads = {("page", "first"): [], ("static", "first"): [], ("page", "later"): [],
                     ("static", "later"): []}
            everything = {"first": [], "later": []}
            for round in range(LOADS // 2):
                order = [("page", server.url, preview_x, preview_y, start_rgb),
                         ("static", static_server.url, *STATIC_PIXEL, STATIC_COLOUR)]
                for name, url, x, y, rgb in order[::1 if round % 2 == 0 else -1]:
                    browser = Browser(os.path.join(work, f"load-{name}-{round}"))
                    try:
                        for visit in ("first", "later"):
                            browser.open("about:blank")
                            if name == "page":
                                picture, shown = browser.call("timeOnScreen", goto=url, x=x, y=y, until=rgb,
                                                              settled={"ready": SETTLED, "points": SIDE_POINTS})
                                loads[(name, visit)].append(picture)
                                everything[visit].append(shown)
                            else:
                                loads[(name, visit)].append(
                                    browser.call("timeOnScreen", goto=url, x=x, y=y, until=rgb))
                            browser.wait_state("running")
                            time.sleep(0.5)  # the service worker, the storage, settle
                    finally:
                        browser.close()
            print(f"first frame on the screen, from navigation to the compositor's frame that shows the picture "
                  f"(screencast; the page's words and controls, laid out already, show in a later frame: "
                  f"'everything shown' is the frame that shows them as they stay, a point of a button's border, "
                  f"which waits for the program to add its own controls), {LOADS // 2} rounds:")
            for visit in ("first", "later"):
                page_times, static_times = loads[("page", visit)], loads[("static", visit)]
                static_median = statistics.median(static_times)
                print(f"  {visit} visit: page {spread(page_times, ' ms', 0)}, static canvas page "
                      f"{spread(static_times, ' ms', 0)}: {statistics.median(page_times) / static_median:.2f}x; "
                      f"everything shown {spread(everything[visit], ' ms', 0)}: "
                      f"{statistics.median(everything[visit]) / static_median:.2f}x")

            page = Browser(os.path.join(work, "page"))
            floor = Browser(os.path.join(work, "floor-profile"))
            static = Browser(os.path.join(work, "static-profile"))
            try:
                page.open(server.url)
                page.wait_state("running")
                floor.open(floor_server.url)
                floor.wait_state("running")
                static.open(static_server.url)
                static.wait_state("running")
                # Key to screen, in turns with the floor page: from before the key is sent
                # (CDP, as Playwright presses it) to the stamp of the compositor's first
                # frame that shows the changed pixel.
                keys = {"page": [], "floor": []}
                for i in range(KEYS):
                    key = "ArrowUp" if i % 2 else "ArrowDown"
                    keys["page"].append(page.call("timeOnScreen", press=key, x=preview_x, y=preview_y))
                    keys["floor"].append(floor.call("timeOnScreen", press=key, x=FLOOR_PIXEL[0], y=FLOOR_PIXEL[1]))
                print(f"key to screen over {KEYS} keys in turns, from the key sent to the compositor's frame that "
                      f"shows it: page {spread(keys['page'], ' ms', 2)}, floor page (the same putImageData a key) "
                      f"{spread(keys['floor'], ' ms', 2)}: "
                      f"{statistics.median(keys['page']) / statistics.median(keys['floor']):.2f}x")

                # Idle, in turns: the static page, the page mixing, the page at the prompt.
                figures = {"static page": [], "page": [], "page at the prompt": []}
                for _ in range(IDLE_ROUNDS):
                    figures["static page"].append(idle(static))
                    page.call("press", keys=["Escape"])
                    figures["page"].append(idle(page))
                    page.call("press", keys=["Insert"])
                    figures["page at the prompt"].append(idle(page))
                    page.call("press", keys=["Enter"])
                print(f"idle renderer over {IDLE_ROUNDS} rounds of {IDLE_SECONDS} s, side by side:")
                for name, values in figures.items():
                    print(f"  {name}: wake-ups {spread([v[0] for v in values], '/s')}, "
                          f"CPU {spread([v[1] for v in values], ' % of a core', 2)}")

                # Save time as the log grows, beside one durable write of a record's
                # bytes in one transaction, timed in the same page the same way.
                record = len(record_bytes(0))
                page.open(server.url)
                page.wait_state("running")
                done = 0
                for mark in SAVE_MARKS:
                    while done < mark:
                        batch = min(500, mark - done)
                        page.evaluate(f"() => ({SAVES})({batch})")
                        done += batch
                    times, stored, writes = [], [], []
                    for _ in range(SAVE_SAMPLES):
                        took, stored_at = page.evaluate(ONE_SAVE)
                        times.append(took)
                        stored.append(stored_at)
                        writes.append(page.evaluate(ONE_WRITE % record))
                    done += SAVE_SAMPLES
                    print(f"save after {mark} saves, from Ins to the save acknowledged (the program back "
                          f"waiting for keys, the screen shown, as the page stamps it; read once the save is "
                          f"over): {spread(times, ' ms', 2)} (to the record "
                          f"stored {spread(stored, ' ms', 2)}); one durable write of its {record} bytes in one "
                          f"transaction, from before the write to its completion "
                          f"{spread(writes, ' ms', 2)}: {statistics.median(times) / statistics.median(writes):.2f}x")
            finally:
                page.close()
                floor.close()
                static.close()

            # A start with that long a log to add to the backup: from the navigation to
            # the compositor's frame that shows an Up key pressed as soon as the page
            # says it runs, beside a start with nothing to move.
            starts = {}
            browser = Browser(os.path.join(work, "starts"))
            try:
                for _ in range(START_ROUNDS):
                    for count, packed in [(count, PACKED_SIZE) for count in START_MARKS] + [(UNPACKED, 0)]:
                        log = b"'\r\n" + b"".join(record_bytes(i) for i in range(count))
                        browser.open(server.url + "no-page-here")
                        browser.evaluate(PLANT_LOG % (base64.b64encode(log).decode(), record, packed))
                        browser.open("about:blank")
                        time.sleep(1)  # the storage done with the planted log's writes, as after a run
                        starts.setdefault((count, packed), []).append(browser.call(
                            "timeOnScreen", goto=server.url, thenPress="ArrowUp", x=preview_x, y=preview_y,
                            until=up_rgb))
            finally:
                browser.close()
            nothing = statistics.median(starts[(0, PACKED_SIZE)])
            print(f"start with a log of N records to add to the backup, stored as the page's saves leave it, "
                  f"from navigation to an Up key pressed as soon as the page runs shown on the screen, "
                  f"{START_ROUNDS} rounds:")
            for count in START_MARKS:
                times = starts[(count, PACKED_SIZE)]
                print(f"  N = {count}: {spread(times, ' ms', 0)}: "
                      f"{statistics.median(times) / nothing:.2f}x the start with nothing to move")
            times = starts[(UNPACKED, 0)]
            print(f"  N = {UNPACKED} left one chunk a save (a run that ended right after its saves): "
                  f"{spread(times, ' ms', 0)}: {statistics.median(times) / nothing:.2f}x the start with nothing to move")


if __name__ == "__main__":
    main()
