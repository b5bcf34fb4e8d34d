"""The key table's names (xdotool's) as the keys of a host, one key at a time.

A host that takes X key names (xdotool into a real X server) keeps NumLock itself; any
other host (a browser's key events, a terminal's bytes) is told the state of NumLock
and Shift with each key, so it never imitates them on its own:

    for key in host_keys(names):   # key.name "KP_Up", key.modifiers {"shift"},
        ...                        # key.num_lock, key.keypad, key.gives_digit

`words_of(key)` says what a key stands for among vgamix-headless's words on a PC.
"""

import collections

MODIFIERS = ("ctrl", "alt", "shift", "super")

# The keypad's keys: the cursor key each is with NumLock off (None: none), its digit.
KEYPAD = {
    "KP_Insert": ("Insert", "0"), "KP_End": ("End", "1"), "KP_Down": ("Down", "2"), "KP_Next": ("Next", "3"),
    "KP_Left": ("Left", "4"), "KP_Begin": (None, "5"), "KP_Right": ("Right", "6"), "KP_Home": ("Home", "7"),
    "KP_Up": ("Up", "8"), "KP_Prior": ("Prior", "9"), "KP_Delete": ("Delete", "."),
}

# The keys whose code the BIOS gives as 0 and a scan code: with Ctrl or Alt they give
# another code or none, which no key of the mixer is.
EXTENDED = {"Up", "Down", "Left", "Right", "Home", "End", "Insert", "Delete", "Prior", "Next"} | {
    f"F{number}" for number in range(1, 13)}
# Ctrl with a letter is its control code; these two are keys of the description.
CONTROL_LETTERS = {"h": "BackSpace", "m": "Return"}


class HostKey(collections.namedtuple("HostKey", "name modifiers num_lock")):
    """One key of the table: its name without modifiers, the modifiers held (a frozenset
    of MODIFIERS), and whether NumLock was on when it was pressed."""

    @property
    def keypad(self):
        return self.name in KEYPAD

    @property
    def gives_digit(self):
        """A keypad key gives its digit with NumLock on, and Shift turns that round."""
        return self.keypad and self.num_lock != ("shift" in self.modifiers)

    @property
    def cursor(self):
        """The cursor key that a keypad key is, or the key itself."""
        return KEYPAD[self.name][0] if self.keypad else self.name

    @property
    def digit(self):
        return KEYPAD[self.name][1] if self.keypad else None

    @property
    def xdotool(self):
        """The key as the table spells it."""
        return "+".join([modifier for modifier in MODIFIERS if modifier in self.modifiers] + [self.name])


def host_keys(names):
    """HostKey for each key table name, NumLock's presses included (they toggle it)."""
    num_lock = False
    for name in names:
        *modifiers, base = name.split("+")
        unknown = set(modifiers) - set(MODIFIERS)
        if unknown:
            raise ValueError(f"{name}: no modifier {' '.join(sorted(unknown))}")
        yield HostKey(base, frozenset(modifiers), num_lock)
        if base == "Num_Lock":
            num_lock = not num_lock


def words_of(key):
    """What the key stands for among vgamix-headless's words on a PC: [] for a key that
    gives the mixer nothing (NumLock, a modified key without a code of the mixer's)."""
    held = key.modifiers - {"super"}  # the Windows key modifies no key of a PC
    if key.name == "Num_Lock":
        return []
    if key.keypad:
        if held & {"ctrl", "alt"}:
            return []
        return [key.digit] if key.gives_digit else [key.cursor]
    if "alt" in held:
        return []
    if "ctrl" in held:
        if key.name in CONTROL_LETTERS:
            return [CONTROL_LETTERS[key.name]]
        return []
    return [key.name]


def keys_left_out(names, leave_out):
    """The key table names without the keys for which `leave_out(key)` is true, and the
    headless words of the keys left out, in order."""
    kept, dropped = [], []
    for key in host_keys(names):
        if leave_out(key):
            dropped.append(key)
        else:
            kept.append(key)
    return kept, dropped
