"""The one way every test script names, lists and runs its cases.

A script registers its cases with a `Cases` table and ends in `main`: `--list` prints
the names (ctest registers one test a name, see vgamix_add_script_cases), and a name
runs that case. A case fails by raising `Failure`, or by returning a list of failures;
it is skipped by returning SKIPPED (77, ctest's SKIP_RETURN_CODE).
"""

import argparse
import os
import sys
import tempfile

SKIPPED = 77


class Failure(Exception):
    pass


class Cases(dict):
    """Case name to function, in the order they were added. As a decorator it adds the
    function under its own name."""

    def __call__(self, function):
        self[function.__name__] = function
        return function


def expect_file_in(folder, name, expected, label):
    """The file `name` in `folder` holds `expected` (bytes; None: there is no such file)."""
    path = os.path.join(folder, name)
    found = None
    if os.path.lexists(path):
        with open(path, "rb") as file:
            found = file.read()
    if found != expected:
        raise Failure(f"{label}: {name} is {found!r}, expected {expected!r}")


def skip(reason):
    print(f"skipped: {reason}")
    return SKIPPED


def main(cases, add_arguments=None, make_run=None, listed=None, fixtures=None):
    """Runs the case named on the command line with the run that `make_run(options,
    name)` makes (the options by default); `add_arguments(parser)` adds the script's
    own options. `listed` leaves cases out of --list (those registered by hand).
    `--work DIR --fixture NAME` runs `fixtures[NAME](DIR)`, a ctest fixture's setup or
    cleanup."""
    if sys.argv[1:] == ["--list"]:
        print("\n".join(name for name in cases if listed is None or name in listed))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", default=tempfile.gettempdir())
    if fixtures is not None and "--fixture" in sys.argv:
        parser.add_argument("--fixture", choices=sorted(fixtures), required=True)
        options = parser.parse_args()
        cases = {options.fixture: lambda run: fixtures[options.fixture](options.work)}
        options.case = options.fixture
        make_run = None
    else:
        if add_arguments is not None:
            add_arguments(parser)
        parser.add_argument("case")
        options = parser.parse_args()
    if options.case not in cases:
        parser.error(f"unknown case {options.case}; cases: {', '.join(cases)}")
    run = None
    try:
        run = make_run(options, options.case) if make_run is not None else options
        outcome = cases[options.case](run)
    except Failure as failure:
        outcome = [str(failure)]
    finally:
        if run is not None and hasattr(run, "stop"):
            run.stop()
    if outcome == SKIPPED:
        return SKIPPED
    if outcome:
        for failure in outcome:
            print(f"FAILED {options.case}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {options.case}")
    return 0
