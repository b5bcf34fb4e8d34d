"""The key sequences that every home of the mixer is tested with: the one key table,
a PC's, that every home follows. Where a home's host does otherwise, the home follows
this table anyway unless its users rely on the host's way; those few places are rows
of EXCEPTIONS in conformance.py, with the reason.

Each row: the keys as xdotool names them, the same keys as words of vgamix-headless
where they differ (None: the same words), and attribute 13's levels afterwards as
(red, green, blue), None for the default colour.
"""

KEY_SEQUENCES = [
    ("Up Up Right Down Down Down", None, (63, 20, 1)),
    ("Up Down Left Up", None, (0, 23, 63)),  # blue and red both wrap
    ("Left Left Left Right Right Right Down", None, (63, 23, 62)),
    ("Up Right Up Home", None, None),
    # Levels 51 and 13 are among those where rounding and bit replication differ.
    (" ".join(["Down"] * 12 + ["Right"] + ["Down"] * 10), None, (63, 13, 51)),
    # The keypad with NumLock off gives the same keys.
    ("KP_Left KP_Up KP_Left KP_Down KP_Down KP_Right", "Left Up Left Down Down Right", (0, 21, 63)),
    ("KP_Up KP_Right KP_Home KP_Down", "Up Right Home Down", (63, 23, 62)),
    # With NumLock on the keypad types digits, which do nothing.
    ("Num_Lock KP_Up KP_Right KP_Up Num_Lock KP_Down", "Down", (63, 23, 62)),
    # Keys outside the dispatch table do nothing, the capitals whose codes equal its
    # entries included.
    ("H P K M G R O F1 F10 F12 Prior Next Delete Escape Tab Return BackSpace space", None, None),
    # Modified keys give what a PC gives: Ctrl with the arrow block a code of its own or
    # none, Alt none, so no End, Home, Insert or arrow acts; Shift the plain key.
    ("Up ctrl+Home ctrl+End ctrl+Insert ctrl+Up ctrl+Down ctrl+Left ctrl+Right ctrl+Prior ctrl+Next",
     "Up", (63, 23, 0)),
    ("Up alt+Home alt+End alt+Insert alt+Up alt+Down alt+Left alt+Right ctrl+KP_End", "Up", (63, 23, 0)),
    ("shift+Right shift+Up shift+Left shift+Right", "Right Up Left Right", (63, 24, 63)),
    # Shift turns NumLock round on the keypad: digits with it off (End's key included,
    # which so does not end the run)...
    ("shift+KP_Up shift+KP_Right shift+KP_End shift+KP_Home shift+KP_Insert", "8 6 1 7 0", None),
    # ...and the cursor keys with it on.
    ("Num_Lock shift+KP_Down Num_Lock", "Down", (63, 23, 62)),
    # The Windows key is no modifier of a PC's keys: with it, each is the plain key.
    ("super+Up super+Right super+Up", "Up Right Up", (63, 24, 0)),
    # In the description as on a PC: Shift changes nothing; Ctrl+Backspace (DEL), Alt+
    # Backspace and Ctrl+Enter (a line feed) neither erase nor end it, and Alt with a
    # letter types nothing...
    ("Insert a b shift+BackSpace c alt+d ctrl+BackSpace alt+BackSpace ctrl+Return", "Insert a b BackSpace c", None),
    # ...while Ctrl with a letter is its control code: Ctrl+H erases and Ctrl+M ends it.
    ("Insert a b c ctrl+h ctrl+m Insert x shift+Return", "Insert a b c BackSpace Return Insert x Return", None),
]


def key_sequences():
    """Yields (keys, headless words, levels) with the words spelt out."""
    for keys, words, levels in KEY_SEQUENCES:
        yield keys, keys if words is None else words, levels
