"""A small drive of a case's own: a tmpfs mounted on the folder where the program keeps
its log (root only), to fill up or to make read-only."""

import os
import subprocess

PAGE = 4096  # tmpfs gives a file its space a page at a time


class SmallDrive:
    """A tmpfs of `size` on `folder` while the context lasts; `mounted` false (and
    `error` the reason) where none can be mounted."""

    def __init__(self, folder, size="256k"):
        self.folder = folder
        self.mounted = False
        self.error = "not root"
        if os.geteuid() == 0:
            result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0777", "tmpfs", folder],
                                    stdin=subprocess.DEVNULL, capture_output=True)
            self.mounted = result.returncode == 0
            self.error = result.stderr.decode(errors="replace").strip()

    def read_only(self):
        subprocess.run(["mount", "-o", "remount,ro", self.folder], stdin=subprocess.DEVNULL, capture_output=True,
                       check=True)

    def fill(self):
        """Takes every page with a file of its own but the log's first: one is left for
        a log not written yet (the headless home writes it only when it runs)."""
        log = os.path.join(self.folder, "COLORS.TXT")
        free_pages = 0 if os.path.exists(log) and os.path.getsize(log) > 0 else 1
        path = os.path.join(self.folder, "FILL.BIN")
        with open(path, "wb", buffering=0) as filler:
            for chunk in (65536, PAGE, 1):
                try:
                    while filler.write(b"\0" * chunk) > 0:
                        pass
                except OSError:
                    pass
        if free_pages:
            os.truncate(path, max(0, os.path.getsize(path) // PAGE - free_pages) * PAGE)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.mounted:
            subprocess.run(["umount", "-l", self.folder], stdin=subprocess.DEVNULL, capture_output=True)
