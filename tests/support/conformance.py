"""The cases that every home of the mixer must pass, written once.

Each home's test script supplies a driver (driver.py: a Driver and its Session, of
which a home writes start, keys, type, capture and close) and registers these cases
with `add_conformance_cases`; the driver is made anew for each case (`make_driver(options,
name)`). What a driver offers:

    driver.home                 the home's name in EXCEPTIONS
    driver.headless             screens.Headless, for the reference screens and logs
    driver.start()              a context manager: the mixer started in the case's folder
                                (the same folder for every start of one case)
    driver.expect_file(name, expected, label)
                                the home's file `name` holds `expected` (bytes; None: no
                                such file)
    driver.folder_contents()    the names in the folder where the program keeps its log
    driver.expect_second_copy_refused(first)
                                a second copy started beside the running `first` stops
                                with the message and status 1, touching nothing
    driver.close_ways           the ways a user ends the run by closing, for session.close
    driver.small_drive()        a drive.SmallDrive on the folder where the program keeps
                                its log
    driver.run_command_line(words)
                                the program run with the words in the case's folder, no
                                window opened: (status, standard output, standard error)
    driver.help_words, driver.bad_words
                                the home's own ways of asking for help, and words that are
                                no usage there (beside the ones every home refuses)
    driver.clipboard(session, text)
                                a context manager: `text` on the clipboard that the
                                session's program pastes from
    driver.start_on_keyboard(layout)
                                as start(), with the host's keyboard layout (setxkbmap's
                                name) in force for the run
    driver.stop()               ends whatever the case started

and a started session:

    session.keys(*names)        the key table's names (xdotool's; host_keys.py)
    session.burst(*names)       the same keys sent all at once, 0 ms apart
    session.press_keycodes(*chords)
                                keys of the keyboard by X keycode (evdev's numbers), a
                                chord held together joined by "+"
    session.press_row(keys, words)   a row of the key table (by default its keys)
    session.type(text)
    session.capture()           the screen now, as (RGB image, None) or (None, reason)
    session.expect_screen(words, levels, label)
                                waits until the home shows what vgamix-headless shows
                                after the words; levels: attribute 13's (red, green,
                                blue), None for its default, False for no palette check
    session.close(way)          closes the program as a user would
    session.expect_exit(status) waits until the run has ended with that status
    session.expect_failure(message)
                                waits until the run has ended with status 1 and the
                                message, a reason after it, where the home's users see it

What a home cannot do, or does otherwise for a reason of its host, is a row of
EXCEPTIONS, never a branch in a case: a whole case, or single keys of the key table.
"""

import collections
import os

import key_sequences as shared_keys
from host_keys import host_keys, keys_left_out, words_of
from cases import Failure, skip
from drive import PAGE
from screens import DESCRIPTION

EMPTY_LOG = b"'\r\n"
# A paste with letters that code page 437 has (\u00e9, \u00fc, \u00c7), characters it lacks
# (\u20ac, \u2603, \u4e2d), a line break and a tab, and more than a description's 60 characters.
PASTE = "Caf\u00e9 \u00fcber \u00c7a\u20ac\u2603\u4e2d\r\nsecond\tline, " + "x" * 70


class Exception_(collections.namedtuple("Exception_", "home case reason key num_lock",
                                         defaults=(None, None))):
    """A home that does not run a case as written: the whole case, or with `key` the
    keys of the key table that it matches (key_matches), NumLock on or off as
    `num_lock` says (None: either way)."""


def key_matches(exception, key):
    """Whether a host_keys.HostKey is one that the exception leaves out: its name (or
    "*" for any) held with at least the modifiers of `exception.key`."""
    *modifiers, name = exception.key.split("+")
    return (name in ("*", key.name) and set(modifiers) <= key.modifiers
            and exception.num_lock in (None, key.num_lock))


# Every place where a home does not run a case as written, and why.
EXCEPTIONS = [
    Exception_("dos", "key_sequences",
               "DOSBox's BIOS gives the digit for a keypad key with Shift held while NumLock is on, where a "
               "PC's gives the cursor key: KEYLOG.COM reads Shift (2Ah) and keypad 2 (50h) from port 60h with "
               "NumLock and Shift set at 0040:0017 (flags 22h), and int 16h gives 5032h ('2'), not 5000h "
               "(dos_test's case keypad_shift_bios)",
               key="shift+KP_Down", num_lock=True),
    Exception_("web", "key_sequences",
               "on a Mac the Windows key is Command, and keys with it are the system's and the browser's "
               "shortcuts (Command+Left goes back), so the page leaves every key with Meta to them",
               key="super+*"),
    Exception_("web", "closed_during_entry",
               "a page has no close of its own: leaving it ends the run, and no storage write can finish "
               "while it unloads"),
    Exception_("dos", "closed_during_entry", "DOSBox's window closes the machine, not the program"),
    Exception_("dos", "second_copy", "DOS runs one program at a time"),
    Exception_("dos", "pasted_description", "DOS has no clipboard"),
    Exception_("headless", "pasted_description", "a headless run has no clipboard; it is the reference"),
    Exception_("web", "pasted_description",
               "the page takes a paste as the input of its text field, the browser's own paste: web_test's "
               "paste case"),
    Exception_("web", "command_line", "a page has no command line"),
    Exception_("headless", "command_line", "vgamix-headless is a test tool with options of its own"),
    Exception_("dos", "command_line",
               "DOS's shell cannot send standard error to a file, and the words are /? and no others: "
               "dos_test's own command_line, under the same name, reads the usage off the screen and the "
               "errorlevel through the batch"),
    Exception_("web", "read_only_folder", "a page's storage is no folder and cannot be made read-only"),
    Exception_("web", "full_disk",
               "a page's storage is no disk: web_test's full_storage fills the origin's quota instead"),
    Exception_("dos", "keyboard_layouts",
               "the layout of a DOS PC is its keyboard driver's (KEYB) or DOSBox's business; the program "
               "reads only what int 16h hands it"),
    Exception_("headless", "keyboard_layouts", "a headless run has no keyboard; it is the reference"),
    Exception_("dos", "key_bursts",
               "a PC's BIOS holds 15 keys and drops the rest: the program keeps that rule, as a PC's users "
               "know it"),
    Exception_("headless", "second_copy",
               "a headless run takes all its keys at once and ends; it is the second copy in the sdl case"),
]


def exception_for(home, case):
    """The exception that leaves the whole case out for the home, if any."""
    for exception in EXCEPTIONS:
        if exception.home == home and exception.case == case and exception.key is None:
            return exception
    return None


def key_exceptions(home, case):
    return [exception for exception in EXCEPTIONS
            if exception.home == home and exception.case == case and exception.key is not None]


# ---------------------------------------------------------------------------------
# The cases


def key_sequences(driver):
    """The start-up screen, then each row of the shared key table from a fresh start.
    Keys that a home's exception leaves out are taken out of the row, with what they
    stand for among the headless words."""
    exceptions = key_exceptions(driver.home, "key_sequences")
    for keys, words, levels in shared_keys.key_sequences():
        kept, dropped = keys_left_out(keys.split(),
                                      lambda key: any(key_matches(exception, key) for exception in exceptions))
        if dropped:
            for exception in exceptions:
                names = [key.xdotool + (" (NumLock on)" if key.num_lock else "") for key in dropped
                         if key_matches(exception, key)]
                if names:
                    print(f"left out of {keys!r}: {', '.join(names)}: {exception.reason}")
            if not kept:
                continue
            expect_key_words(driver.headless, keys, words)
            # The levels of the row are those of all its keys.
            keys, levels = " ".join(key.xdotool for key in kept), False
            words = " ".join(word for key in kept for word in words_of(key))
        with driver.start() as mixer:
            mixer.expect_screen([], None, "start-up screen")
            mixer.press_row(keys, words)
            mixer.expect_screen(words.split(), levels, f"screen after {keys}")


def expect_key_words(headless, keys, words):
    """The row's keys, each read as the words it stands for (host_keys.words_of), show
    what the row's words show: so the words of the keys kept are the row's less those
    left out."""
    by_key = [word for key in host_keys(keys.split()) for word in words_of(key)]
    def shown(words):
        image = headless.render(words)[0]
        return image.tobytes(), image.getpalette()
    if by_key != words.split() and shown(by_key) != shown(words.split()):
        raise Failure(f"the keys {keys!r} read one by one give {by_key}, which shows otherwise than the "
                      f"row's words {words!r}")


def typed_description(driver):
    """A description with an accented letter and a character without a CP437 form is
    echoed and saved as vgamix-headless saves it; End ends with status 0."""
    description = DESCRIPTION
    words = ["Up", "Insert", "type:" + description, "BackSpace", "Return", "Down", "Insert", "type:second",
             "Return"]
    expected = driver.headless.log(words + ["End"])
    if expected.count(b"\r\n") != 9 or b"\x82" not in expected:
        raise Failure(f"the headless log does not hold the two records as typed: {expected!r}")
    with driver.start() as mixer:
        mixer.expect_screen([], None, "start-up screen")
        mixer.keys("Up", "Insert")
        mixer.type(description)
        mixer.expect_screen(words[:3], (63, 23, 0), "echoed description")
        mixer.keys("BackSpace", "Return", "Down", "Insert")
        mixer.type("second")
        mixer.keys("Return")
        mixer.expect_screen(words, (63, 23, 63), "status line after two saves")
        # Each record is on the disk as soon as it is saved.
        driver.expect_file("COLORS.TXT", expected, "before End")
        mixer.keys("End")
        mixer.expect_exit(0)
    driver.expect_file("COLORS.TXT", expected, "after End")


def restart_backup(driver):
    """A new start adds the records of a log to COLORS.BAK and begins a new log; a log
    without records is emptied, and the backup left alone."""
    words = ["Up", "Insert", "type:kept", "Return"]
    kept = driver.headless.log(words + ["End"])
    with driver.start() as mixer:
        mixer.expect_screen([], None, "start-up screen")
        mixer.keys("Up", "Insert")
        mixer.type("kept")
        mixer.keys("Return")
        mixer.expect_screen(words, (63, 23, 0), "status line after the save")
        mixer.keys("End")
        mixer.expect_exit(0)
    driver.expect_file("COLORS.BAK", None, "after a first run")
    for label in ("after a new start", "after a run without saves"):
        with driver.start() as mixer:
            mixer.expect_screen([], None, f"start-up screen {label}")
            mixer.keys("Down", "End")
            mixer.expect_exit(0)
        driver.expect_file("COLORS.BAK", kept, label)
        driver.expect_file("COLORS.TXT", EMPTY_LOG, label)


def every_record_kept(driver):
    """Three runs in one folder, each saving a colour (the last two the same one), then a
    run that saves nothing: COLORS.BAK holds every earlier run's records once, oldest
    first, itself a log."""
    descriptions = ["first", "same", "same"]
    records = []
    for description in descriptions:
        words = ["Insert", "type:" + description, "Return"]
        records.append(driver.headless.log(words + ["End"])[len(EMPTY_LOG):])
        with driver.start() as mixer:
            mixer.expect_screen([], None, "start-up screen")
            mixer.keys("Insert")
            mixer.type(description)
            mixer.keys("Return")
            mixer.expect_screen(words, None, f"status line after saving {description!r}")
            mixer.keys("End")
            mixer.expect_exit(0)
    driver.expect_file("COLORS.BAK", EMPTY_LOG + b"".join(records[:-1]), "after three runs")
    driver.expect_file("COLORS.TXT", EMPTY_LOG + records[-1], "after three runs")
    with driver.start() as mixer:
        mixer.expect_screen([], None, "start-up screen of a fourth run")
        mixer.keys("End")
        mixer.expect_exit(0)
    driver.expect_file("COLORS.BAK", EMPTY_LOG + b"".join(records), "after a run that saved nothing")
    driver.expect_file("COLORS.TXT", EMPTY_LOG, "after a run that saved nothing")


def closed_during_entry(driver):
    """Closing the program acts as End, also during the description, where it saves
    what was typed."""
    for way in driver.close_ways:
        for keys, typed in [(["Up", "Insert"], "half typed"), (["Down"], None)]:
            words = keys + (["type:" + typed] if typed else [])
            with driver.start() as mixer:
                mixer.expect_screen([], None, "start-up screen")
                mixer.keys(*keys)
                if typed:
                    mixer.type(typed)
                mixer.expect_screen(words, False, f"screen before the close ({way})")
                mixer.close(way)
                try:
                    mixer.expect_exit(0)
                    driver.expect_file("COLORS.TXT", driver.headless.log(words + ["quit"]), f"closed by {way}")
                except Failure as failure:
                    raise Failure(f"closed by {way} after {words}: {failure}") from None


def second_copy(driver):
    """A second copy beside a running one stops before it touches the log; the first
    goes on and keeps every record."""
    words = ["Insert", "type:first", "Return"]
    with driver.start() as first:
        first.expect_screen([], None, "start-up screen")
        first.keys("Insert")
        first.type("first")
        first.keys("Return")
        first.expect_screen(words, None, "status line after the save")
        before = driver.headless.log(words + ["End"])
        driver.expect_file("COLORS.TXT", before, "before the second copy")
        driver.expect_second_copy_refused(first)
        driver.expect_file("COLORS.TXT", before, "beside the second copy")
        driver.expect_file("COLORS.BAK", None, "beside the second copy")
        words += ["Up", "Insert", "type:second", "Return"]
        first.keys("Up", "Insert")
        first.type("second")
        first.keys("Return")
        first.expect_screen(words, (63, 23, 0), "first copy after its second save")
        first.keys("End")
        first.expect_exit(0)
    driver.expect_file("COLORS.TXT", driver.headless.log(words + ["End"]), "after End")


def typed_form(text, room=60):
    """What typing `text` into the description gives: the characters with a printable
    code page 437 form, as many as there is room for."""
    kept = ""
    for character in text:
        try:
            code = character.encode("cp437")[0]
        except UnicodeEncodeError:
            continue
        if code >= 32 and code != 127:
            kept += character
    return kept[:room]


def pasted_description(driver):
    """Ctrl+V and Shift+Ins paste the clipboard into the description by the rule of
    typed text, up to the room left; outside the description Ctrl+V does nothing and
    Shift+Ins is Ins. The log is the one of typing what the paste gave."""
    pasted = typed_form(PASTE)
    first = ["Up", "Insert", "type:" + pasted]
    words = first + ["Return", "Insert", "type:" + pasted, "Return", "Insert", "type:ab" + pasted[:58], "Return"]
    expected = driver.headless.log(words + ["End"])
    for description in (pasted, "ab" + pasted[:58]):
        if b"'  DESCRIPTION: " + description.encode("cp437") + b"\r\n" not in expected:
            raise Failure(f"the headless log lacks the description {description!r}: {expected!r}")
    with driver.start() as mixer, driver.clipboard(mixer, PASTE):
        mixer.expect_screen([], None, "start-up screen")
        mixer.keys("ctrl+v", "Up", "shift+Insert", "ctrl+v")
        mixer.expect_screen(first, (63, 23, 0), "a pasted description")
        mixer.keys("Return", "Insert", "shift+Insert", "Return", "Insert")
        mixer.type("ab")
        mixer.keys("ctrl+v", "Return")
        mixer.expect_screen(words, (63, 23, 0), "status line after three pasted descriptions")
        mixer.keys("End")
        mixer.expect_exit(0)
    driver.expect_file("COLORS.TXT", expected, "after End")


def read_only_folder(driver):
    """A folder that takes no writes ends the run with the reason, whether the log is
    new or an earlier one is to be kept first, and leaves it as it was."""
    earlier = driver.headless.log(["Up", "Insert", "type:earlier", "Return", "End"])
    for seed, message in [(None, "vgamix: cannot create COLORS.TXT: "),
                          (earlier, "vgamix: cannot create COLORS.BAK: ")]:
        with driver.small_drive() as drive:
            if not drive.mounted:
                return skip(f"no drive of our own can be mounted here ({drive.error})")
            if seed is not None:
                with open(os.path.join(drive.folder, "COLORS.TXT"), "wb") as log:
                    log.write(seed)
            drive.read_only()
            with driver.start() as mixer:
                mixer.expect_failure(message)
            driver.expect_file("COLORS.TXT", seed, "on the read-only folder")
            driver.expect_file("COLORS.BAK", None, "on the read-only folder")


def full_disk(driver):
    """The save that finds the disk full is taken back whole and ends the run with the
    reason; the saves before it stay."""
    record = driver.headless.log(["Insert", "Return", "End"])[len(EMPTY_LOG):]
    fitting = (PAGE - len(EMPTY_LOG)) // len(record)
    with driver.small_drive() as drive:
        if not drive.mounted:
            return skip(f"no drive of our own can be mounted here ({drive.error})")
        with driver.start() as mixer:
            mixer.expect_screen([], None, "start-up screen")
            # Every page but the log's first is taken, so the save after the last one
            # that fits there meets a full disk.
            driver.expect_file("COLORS.TXT", EMPTY_LOG, "at start-up")
            drive.fill()
            for save in range(fitting + 1):
                mixer.keys("Insert", "Return")
                if save < fitting:
                    mixer.expect_screen(["Insert", "Return"] * (save + 1), None, f"status line after save {save + 1}")
            mixer.expect_failure("vgamix: cannot write COLORS.TXT: ")
        driver.expect_file("COLORS.TXT", driver.headless.log(["Insert", "Return"] * fitting + ["End"]),
                           f"after the full disk ({fitting} whole records fit)")


# A burst that ends in keys other than its first, so that a lost key shows however
# many were lost: Up wraps every 64 presses, Right every 3.
BURSTS = [100, 300]


def key_bursts(driver):
    """Keys sent 0 ms apart all arrive, however many: bursts of 100 and of 300 keys, each
    compared with vgamix-headless after the same keys."""
    for count in BURSTS:
        burst = ["Up"] * (count - 3) + ["Right", "Up", "Right"]
        with driver.start() as mixer:
            mixer.expect_screen([], None, "start-up screen")
            mixer.burst(*burst)
            mixer.expect_screen(burst, False, f"screen after a burst of {count} keys")
            # The keys after a burst go on as usual.
            mixer.keys("Up", "End")
            mixer.expect_exit(0)


# Keys of a German and of a French keyboard by X keycode (evdev's), and what a PC with
# that keyboard's driver types with them: AltGr (108, the right Alt) gives the key's
# third character, Alt (64, the left) with a letter types nothing, and AltGr+E (26) the
# euro sign, which code page 437 lacks.
KEYBOARD_LAYOUTS = [
    ("de", ["108+24", "108+17", "108+20", "108+94", "108+58", "64+24", "108+26"], "@[\\|\u00b5"),
    ("fr", ["108+19", "108+12", "108+13", "108+15", "108+17", "64+24", "108+26"], "@#{|\\"),
]


def keyboard_layouts(driver):
    """On a German and on a French layout, AltGr types the characters that keyboard's
    driver types on a PC, and Alt with a letter still types nothing; they are echoed and
    saved as vgamix-headless saves them."""
    for layout, chords, typed in KEYBOARD_LAYOUTS:
        words = ["Insert", "type:" + typed]
        with driver.start_on_keyboard(layout) as mixer:
            mixer.expect_screen([], None, f"start-up screen on the {layout} layout")
            mixer.keys("Insert")
            mixer.press_keycodes(*chords)
            mixer.expect_screen(words, None, f"description typed with AltGr on the {layout} layout")
            mixer.keys("Return", "End")
            mixer.expect_exit(0)
            driver.expect_file("COLORS.TXT", driver.headless.log(words + ["Return", "End"]),
                               f"on the {layout} layout")


USAGE = b"Usage: vgamix [--help | --version | export FORMAT [FILE...] | import FILE...]\n"
BAD_WORDS = [["--bogus"], ["--help", "--version"], ["--version", "extra"], ["-x"], ["help"], [""]]


def command_line(driver):
    """Each way of asking for help prints the one whole help with status 0, --version
    the version with 0, anything else the usage on standard error with 2; none of them
    opens a window or touches the folder."""
    def run(words):
        status, output, error = driver.run_command_line(words)
        if driver.folder_contents():
            raise Failure(f"vgamix {' '.join(words)} left {driver.folder_contents()} behind")
        return status, output, error

    help_text = None
    for words in [["--help"]] + driver.help_words:
        status, output, error = run(words)
        if status != 0 or not output.startswith(USAGE) or error:
            raise Failure(f"vgamix {' '.join(words)}: status {status}, standard output {output[:80]!r}, "
                          f"standard error {error!r}")
        if help_text is not None and output != help_text:
            raise Failure(f"vgamix {' '.join(words)} printed another help: {output!r}")
        help_text = output
    if b"Exit status" not in help_text:
        raise Failure(f"the help is cut short: {help_text!r}")
    status, output, error = run(["--version"])
    if status != 0 or not output.startswith(b"vgamix ") or error:
        raise Failure(f"vgamix --version: status {status}, standard output {output!r}, standard error {error!r}")
    for words in BAD_WORDS + driver.bad_words:
        status, output, error = run(words)
        if status != 2 or output or error != USAGE:
            raise Failure(f"vgamix {' '.join(words)}: status {status}, standard output {output[:80]!r}, "
                          f"standard error {error!r}")


CONFORMANCE_CASES = [key_sequences, typed_description, restart_backup, every_record_kept, closed_during_entry,
                     second_copy, pasted_description, keyboard_layouts, key_bursts, read_only_folder, full_disk,
                     command_line]


def add_conformance_cases(cases, home):
    """Registers each case under its own name; a case the home cannot run is skipped
    with the reason."""
    for function in CONFORMANCE_CASES:
        def run(driver, function=function):
            exception = exception_for(home, function.__name__)
            return skip(exception.reason) if exception else function(driver)
        run.__doc__ = function.__doc__
        cases[function.__name__] = run
