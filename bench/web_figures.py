#!/usr/bin/python3
"""The figures of bench/web.sh. The page is served on 127.0.0.1 at a port of its own."""

import gzip
import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import Browser, PageServer, children  # noqa: E402

PORT = int(os.environ.get("VGAMIX_WEB_BENCH_PORT", "23290"))
LOADS = 10
KEYS = 60
IDLE_ROUNDS = 3
IDLE_SECONDS = 5
SAVE_MARKS = (0, 1000, 10000)
SAVE_SAMPLES = 9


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

# Saves as keys at the document, as fast as the page takes them.
SAVES = """async (count) => {
    const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true}));
    const wanted = vgamix.appends + count;
    for (let i = 0; i < count; ++i) { key('Insert'); key('Enter'); }
    while (vgamix.appends < wanted)
        await new Promise((resolve) => setTimeout(resolve, 5));
}"""
# One save, timed from its Insert to its record stored durably (the status line comes
# back with it; a save that leaves the screen as it was shows no new frame to time).
ONE_SAVE = """async () => {
    const key = (name) => document.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true}));
    const wanted = vgamix.appends + 1;
    const start = performance.now();
    key('Insert'); key('Enter');
    while (vgamix.appends < wanted)
        await new Promise((resolve) => setTimeout(resolve, 0));
    return performance.now() - start;
}"""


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
        static_site = os.path.join(work, "static")
        os.makedirs(static_site)
        with open(os.path.join(static_site, "index.html"), "w") as page:
            page.write(STATIC_PAGE)
        with PageServer(static_site, PORT + 1) as static_server:
            # Cold loads: a new profile each round, the static page and ours in turn.
            page_first, static_first = [], []
            for round in range(LOADS // 2):
                browser = Browser(os.path.join(work, f"cold-{round}"))
                try:
                    for url, into in sorted([(server.url, page_first), (static_server.url, static_first)],
                                            key=lambda pair: (pair[0] == server.url) == (round % 2 == 0)):
                        browser.open(url)
                        browser.wait_state("running")
                        into.append(browser.evaluate("() => vgamix.firstFrame"))
                finally:
                    browser.close()
            print(f"cold load, navigation to first frame over {len(page_first)} rounds: page "
                  f"{spread(page_first, ' ms', 0)}, static page {spread(static_first, ' ms', 0)}")

            page = Browser(os.path.join(work, "page"))
            static = Browser(os.path.join(work, "static-profile"))
            try:
                page.open(server.url)
                page.wait_state("running")
                static.open(static_server.url)
                static.wait_state("running")
                delays, handled = [], []
                for i in range(KEYS):
                    before = page.evaluate("() => vgamix.frames")
                    page.call("press", keys=["ArrowUp" if i % 2 else "ArrowDown"])
                    frames, key, handler, frame = page.evaluate(
                        "() => [vgamix.frames, vgamix.lastKey, vgamix.keyHandled, vgamix.lastFrame]")
                    if frames == before:
                        raise SystemExit("web: a key did not change the canvas")
                    delays.append(frame - key)
                    handled.append(frame - handler)
                print(f"key to canvas change over {KEYS} keys, from the key event's time stamp to putImageData "
                      f"done: median {statistics.median(delays):.2f} ms, max {max(delays):.2f} ms")
                print(f"  of which from the page's key handler on: median {statistics.median(handled):.2f} ms, "
                      f"max {max(handled):.2f} ms")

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

                # Save time as the log grows.
                page.open(server.url)
                page.wait_state("running")
                done = 0
                for mark in SAVE_MARKS:
                    while done < mark:
                        batch = min(500, mark - done)
                        page.evaluate(f"() => ({SAVES})({batch})")
                        done += batch
                    times = [page.evaluate(ONE_SAVE) for _ in range(SAVE_SAMPLES)]
                    done += SAVE_SAMPLES
                    print(f"save after {mark} saves: {spread(times, ' ms', 2)}, from Ins to the record stored")
                # A start with that long a log behind it: its first frame, and when it
                # answers a key (the log opened, its records added to the backup).
                starts = []
                for _ in range(3):
                    page.open(server.url)
                    page.wait_state("running")
                    page.call("press", keys=["ArrowUp"])
                    page.call("waitFor", expression="vgamix.frames > 1")
                    starts.append(page.evaluate("() => [vgamix.firstFrame, vgamix.lastFrame]"))
                print(f"start after {done} saves: first frame {spread([s[0] for s in starts], ' ms', 0)}, "
                      f"first key shown {spread([s[1] for s in starts], ' ms', 0)}, from navigation")
            finally:
                page.close()
                static.close()


if __name__ == "__main__":
    main()
