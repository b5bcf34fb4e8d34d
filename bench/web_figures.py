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


def main():
    site = sys.argv[1]
    total_plain = total_gzip = 0
    for name in ("index.html", "vgamix.js", "vgamix.wasm"):
        with open(os.path.join(site, name), "rb") as file:
            data = file.read()
        packed = len(gzip.compress(data, 9))
        total_plain += len(data)
        total_gzip += packed
        print(f"{name}: {len(data) / 1024:.1f} KiB, gzip {packed / 1024:.1f} KiB")
    print(f"transfer total: {total_plain / 1024:.1f} KiB, gzip {total_gzip / 1024:.1f} KiB")

    with tempfile.TemporaryDirectory() as profile, PageServer(site, PORT) as server:
        browser = Browser(profile)
        try:
            first = []
            for _ in range(LOADS):
                browser.open(server.url)
                browser.wait_state("running")
                first.append(browser.evaluate("() => vgamix.firstFrame"))
            print(f"navigation to first frame over {LOADS} loads: first {first[0]:.0f} ms, "
                  f"median {statistics.median(first):.0f} ms, max {max(first):.0f} ms")

            delays, handled = [], []
            for i in range(KEYS):
                before = browser.evaluate("() => vgamix.frames")
                browser.call("press", keys=["ArrowUp" if i % 2 else "ArrowDown"])
                frames, key, handler, frame = browser.evaluate(
                    "() => [vgamix.frames, vgamix.lastKey, vgamix.keyHandled, vgamix.lastFrame]")
                if frames == before:
                    raise SystemExit("web: a key did not change the canvas")
                delays.append(frame - key)
                handled.append(frame - handler)
            print(f"key to canvas change over {KEYS} keys, from the key event's time stamp to putImageData "
                  f"done: median {statistics.median(delays):.2f} ms, max {max(delays):.2f} ms")
            print(f"  of which from the page's key handler on: median {statistics.median(handled):.2f} ms, "
                  f"max {max(handled):.2f} ms")

            # Chromium's processes: the driver's child and its children; the page's renderer
            # is the one of type renderer that is not an extension's.
            main_process = [pid for pid in children(browser.process.pid)
                            if b"chrom" in command_line(pid)[0]][0]
            processes = [main_process] + children(main_process)
            renderers = [pid for pid in processes if b"--type=renderer" in command_line(pid)]
            time.sleep(1)
            before = {pid: cpu_ns(pid) for pid in processes}
            time.sleep(5)
            after = {pid: cpu_ns(pid) for pid in processes}
            used = {pid: after[pid] - before[pid] for pid in processes}
            renderer = sum(used[pid] for pid in renderers)
            print(f"idle CPU over 5 s: page's renderer {renderer / 5e9 * 100:.2f} % of a core, "
                  f"all of Chromium {sum(used.values()) / 5e9 * 100:.2f} %")
        finally:
            browser.close()


if __name__ == "__main__":
    main()
