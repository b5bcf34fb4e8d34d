#!/usr/bin/python3
"""The outline of a new home, as docs/porting.md tells a porter to start from it.

The source tree is copied to a folder of the case's, platform/homes/template to
platform/homes/probe beside it with nothing in it changed; the copy is configured with
the test preset, naming the new folder (VGAMIX_EXTRA_HOMES), and only its program is
built and run.

    template_test.py --source DIR --work DIR CASE
    template_test.py --list
"""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cases import Cases, Failure, main  # noqa: E402
from driver import run_program  # noqa: E402

# What a checkout holds besides its sources: builds, the npm packages, git's own.
NOT_SOURCES = {"build", ".git", "node_modules", "__pycache__"}
BUILD_TIME = 540  # seconds for the configuration and the build of a cold tree

CASES = Cases()
case = CASES


def copy_sources(source, folder):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(source, folder, ignore=lambda _folder, names: [name for name in names if name in NOT_SOURCES])


def step(label, command, folder):
    status, output, error = run_program(command, folder, timeout=BUILD_TIME)
    if status != 0:
        text = (output + error).decode(errors="replace")
        raise Failure(f"{label} ({' '.join(command)}) failed with status {status}: {text[-3000:]}")


@case
def probe(options):
    """The copy named probe configures beside the template, builds vgamix-probe into
    the build's own folder, where every home's program lands, and runs: it answers
    --version, and as it stands takes End as its first key and ends with status 0."""
    tree = os.path.join(options.work, "probe")
    copy_sources(options.source, tree)
    shutil.copytree(os.path.join(tree, "platform", "homes", "template"), os.path.join(tree, "platform", "homes", "probe"))
    step("the configuration", ["cmake", "--preset", "test", "-DVGAMIX_EXTRA_HOMES=probe"], tree)
    step("the build", ["cmake", "--build", "--preset", "test", "--target", "vgamix-probe", "-j", "4"], tree)
    program = os.path.join(tree, "build", "test", "vgamix-probe")
    if not os.path.exists(program):
        raise Failure(f"the build left no {program}")
    status, output, error = run_program([program, "--version"], options.work)
    if status != 0 or not output.startswith(b"vgamix ") or error:
        raise Failure(f"vgamix-probe --version: status {status}, {output!r} {error!r}")
    run_folder = os.path.join(options.work, "run")
    shutil.rmtree(run_folder, ignore_errors=True)
    os.makedirs(run_folder)
    status, output, error = run_program([program], run_folder)
    if status != 0 or error:
        raise Failure(f"vgamix-probe: status {status}, standard error {error!r}")


if __name__ == "__main__":
    sys.exit(main(CASES, lambda parser: parser.add_argument("--source")))
