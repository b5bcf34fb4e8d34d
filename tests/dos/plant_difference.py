#!/usr/bin/env python3
"""Writes the start-up's drawing calls (the assembler that vgamix-dos-startup-plan
writes) with one call changed: the attribute of the box that is the CALL'th call (from
0). A mixer that links them finds its own calls the start-up's up to that one and no
further, so it must draw the calls before it from the start-up's and the rest itself.

    plant_difference.py STREAM.S OUTPUT.S CALL
"""

import sys

BOX_SIZE = 18
TEXT_HEADER = 5
TEXT = 2
END = 0xFF


def main():
    source, output, wanted = sys.argv[1], sys.argv[2], int(sys.argv[3])
    lines = open(source).read().split("\n")
    # The bytes, and the line of each.
    places, values = [], []
    for number, line in enumerate(lines):
        if line.strip().startswith(".byte"):
            body = line.split(".byte", 1)[1].split("//")[0]
            for value in body.split(","):
                places.append(number)
                values.append(int(value, 0))
    at, call = 0, 0
    while values[at] != END:
        if call == wanted:
            if values[at] == TEXT:
                sys.exit(f"{source}: call {call} is text, not a box")
            break
        at += TEXT_HEADER + values[at + 4] if values[at] == TEXT else BOX_SIZE
        call += 1
    else:
        sys.exit(f"{source}: only {call} calls")
    values[at + 1] ^= 0x0F
    number = places[at + 1]
    lines[number] = "    .byte " + ", ".join(str(values[i]) for i, line in enumerate(places) if line == number)
    with open(output, "w") as file:
        file.write("\n".join(lines))


if __name__ == "__main__":
    main()
