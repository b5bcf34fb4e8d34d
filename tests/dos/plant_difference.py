#!/usr/bin/env python3
"""Writes the start-up's drawing calls (the assembler that vgamix-dos-startup-plan
writes) with one field of one call changed: the CALL'th call (from 0), and of a box its
kind, attribute or a corner (x1's changed above 16 bits), of text its cursor row or
column, colour, length (its last character dropped) or its INDEX'th character. A mixer
that links them finds its own calls the start-up's up to that one and no further, so it
must draw the calls before it from the start-up's and the rest itself.

    plant_difference.py STREAM.S OUTPUT.S CALL FIELD [INDEX]
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "homes", "dos"))
from startup_stream import END, TEXT, TEXT_HEADER, calls, read_stream  # noqa: E402

BOX_FIELDS = {"kind": 0, "attribute": 1, "x1": 2, "y1": 6, "x2": 10, "y2": 14}
TEXT_FIELDS = {"row": 1, "column": 2, "colour": 3, "length": 4, "character": TEXT_HEADER}


def main():
    source, output, wanted, field = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    lines, first, last, values = read_stream(source)
    found, _ = calls(values)
    if wanted >= len(found):
        sys.exit(f"{source}: only {len(found)} calls")
    at = found[wanted][0]
    call = wanted
    text = values[at] == TEXT
    fields = TEXT_FIELDS if text else BOX_FIELDS
    if field not in fields:
        sys.exit(f"{source}: call {call} has no {field}")
    place = at + fields[field]
    if field == "kind":
        values[place] ^= 1
    elif field == "attribute":
        values[place] ^= 0x0F
    elif field in ("x1", "y1", "x2", "y2"):
        (corner,) = struct.unpack("<i", bytes(values[place:place + 4]))
        corner += 0x10000 if field == "x1" else 1
        values[place:place + 4] = struct.pack("<i", corner)
    elif field == "length":
        values[place] -= 1
        del values[at + TEXT_HEADER + values[place]]
    elif field == "character":
        index = int(sys.argv[5])
        if index >= values[at + 4]:
            sys.exit(f"{source}: call {call} has no character {index}")
        values[place + index] ^= 1
    else:
        values[place] += 1
    # The bytes but the end again, sixteen a line.
    assert values[-1] == END
    body = ["    .byte " + ", ".join(str(value) for value in values[start:start + 16])
            for start in range(0, len(values) - 1, 16)]
    lines[first:last + 1] = body + ["    .byte %u // the end" % END]
    text = "\n".join(lines)
    old_length = "    .short %d\n" % (len(values) - 1 + (1 if field == "length" else 0))
    text = text.replace(old_length, "    .short %d\n" % (len(values) - 1), 1)
    with open(output, "w") as file:
        file.write(text)


if __name__ == "__main__":
    main()
