"""A private X server for the tests that drive real windows.

Xvfb picks a free display itself (-displayfd), so several runs can share a machine.
-noreset, because a server that resets when its last client leaves refuses connections
meanwhile, and SDL programs connect twice in a row. -r, because on a busy machine the
release of a key that xdotool sent can come late enough for the server to repeat it.
"""

import ctypes
import os
import select
import signal
import subprocess
import time


class XServerError(Exception):
    pass


def die_with_parent():
    """Runs in the child: a test killed by its timeout takes its servers with it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def stop_process(process, timeout=5):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_xvfb(size, timeout=15.0, detached=False):
    """Starts Xvfb with one screen of `size` ("WxH") at 24 bits; returns (process, ":N").

    A detached server outlives the process that started it (a suite's server, started
    by one test and stopped by another)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset",
         "-r"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, preexec_fn=None if detached else die_with_parent,
        start_new_session=detached)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + timeout
    try:
        while not number.endswith(b"\n"):
            if select.select([read_end], [], [], 0.1)[0]:
                chunk = os.read(read_end, 16)
                number += chunk
                if chunk:
                    continue
            if process.poll() is not None or time.monotonic() > deadline:
                stop_process(process)
                raise XServerError("Xvfb did not start")
    finally:
        os.close(read_end)
    return process, ":" + number.decode().strip()


def main():
    """For shell scripts: starts Xvfb of the size given (default 1920x1080), prints its
    display and runs until standard input closes or a signal ends it."""
    import sys
    size = sys.argv[1] if len(sys.argv) > 1 else "1920x1080"
    try:
        process, display = start_xvfb(size)
    except XServerError as error:
        sys.exit(f"xserver: {error}")
    signal.signal(signal.SIGTERM, lambda *_: stop_process(process) or os._exit(0))
    print(display, flush=True)
    try:
        sys.stdin.read()
    finally:
        stop_process(process)


if __name__ == "__main__":
    main()
