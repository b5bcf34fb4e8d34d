#!/usr/bin/env python3
"""The start-up's drawing calls as vgamix-dos-startup-plan writes them (STREAM.S, in
deferred_drawing.h's form), read back for the build steps and tests that work on them.
"""

BOX_SIZE = 18
TEXT_HEADER = 5
TEXT = 2
END = 0xFF


def read_stream(source):
    """(the file's lines, the first and last line of the calls' bytes, the bytes up to
    and with their end)."""
    lines = open(source).read().split("\n")
    first = last = None
    values = []
    for number, line in enumerate(lines):
        if line.strip().startswith(".byte"):
            first = number if first is None else first
            last = number
            body = line.split(".byte", 1)[1].split("//")[0]
            values.extend(int(value, 0) for value in body.split(","))
            # What follows the calls' end is not theirs.
            if "the end" in line and values[-1] == END:
                break
    return lines, first, last, values


def calls(values):
    """(offset, kind, fields) for each call, in order (a text's fields only), and the
    end's offset."""
    found, at = [], 0
    while values[at] != END:
        if values[at] == TEXT:
            length = values[at + 4]
            found.append((at, TEXT, (values[at + 1], values[at + 2], values[at + 3],
                                     bytes(values[at + 5:at + 5 + length]))))
            at += TEXT_HEADER + length
        else:
            found.append((at, values[at], None))
            at += BOX_SIZE
    return found, at
