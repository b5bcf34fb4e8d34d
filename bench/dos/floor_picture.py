#!/usr/bin/env python3
"""Writes the floor program's picture as 16-bit assembler: the finished start-up screen
(tests/data/expected/startup.png, which the golden tests hold the mixer to) as the plainest
fast writes to mode 12h's video memory, planned here so that nothing is worked out at run
time. Plain Python, like the page's picture.

    floor_picture.py PNG OUTPUT.S

The mode set leaves video memory black, write mode 0, all four planes enabled and
set/reset off. Every byte of video memory that is not black is then written once in one
setup of the graphics controller: planes whose value is all ones or all zeros come from
set/reset, the others from the byte written, so a byte of one colour on black (a glyph's
line, a box's edge) or wholly of one colour is one write. A byte whose planes hold two
patterns is first written whole with one of them, then the other planes alone through the
map mask. The bytes of one setup go down video memory, each stored alone or in a run of
`rep movsb` from the data (`rep stosb` when the run's bytes are equal), whichever costs
fewer instructions (see runs_of); a run may write black bytes between its own, or bytes
that a later setup writes again.

The assembler defines floorPalette (the 16 DAC entries, 6-bit levels) and floorPicture
(called by calll; loses AX, CX, DX, SI and DI, leaves ES as DS).
Its second line sums up what it writes, for the benchmark to print.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "homes",
                                "web"))
from startup_picture import read_png  # noqa: E402

BYTES_PER_LINE = 80
# What a byte of the floor program counts for against an instruction: a store of each
# byte alone would be the fewest instructions, in a program of 50 KB, past its limit.
PROGRAM_BYTE_COST = 0.1


def plane_bytes(rows):
    """{offset: (plane 0, .., plane 3)} of every byte of video memory that is not black."""
    planes = {}
    for y, row in enumerate(rows):
        for column in range(BYTES_PER_LINE):
            pixels = row[column * 8:column * 8 + 8]
            if not any(pixels):
                continue
            value = []
            for plane in range(4):
                bits = 0
                for pixel in pixels:
                    bits = bits << 1 | (pixel >> plane & 1)
                value.append(bits)
            planes[y * BYTES_PER_LINE + column] = tuple(value)
    return planes


def plan_writes(planes):
    """{(map mask, enable set/reset, set/reset): {offset: byte}}, the whole-map setups
    before those of some planes."""
    whole, partial = {}, {}
    for offset, value in planes.items():
        patterns = sorted({v for v in value if v not in (0, 0xFF)})
        fixed = [v in (0, 0xFF) for v in value]
        data = patterns[0] if patterns else 0xFF
        enable = sum(1 << p for p in range(4) if fixed[p])
        ones = sum(1 << p for p in range(4) if value[p] == 0xFF)
        whole.setdefault((0xF, enable, ones), {})[offset] = data
        for pattern in patterns[1:]:
            mask = sum(1 << p for p in range(4) if value[p] == pattern)
            partial.setdefault((mask, 0, 0), {})[offset] = pattern
    return whole, partial


def runs_of(writes, black_allowed, free):
    """The setup's bytes as runs (offset, bytes): the fewest instructions, each byte of
    the program counted as PROGRAM_BYTE_COST of one. A run of rep costs three before its
    bytes (four for rep stosb) and eight bytes of code beside its data, a byte stored
    alone one and six bytes of code. A run may cover bytes that may take anything
    (`free`), and black ones where the setup writes black for a 0."""
    offsets = sorted(writes)
    count = len(offsets)
    joins = [all(at in free or (black_allowed and at not in PLANES) for at in range(offsets[j] + 1, offsets[j + 1]))
             for j in range(count - 1)]
    alone = 1 + 6 * PROGRAM_BYTE_COST
    # best[i]: the cost of the first i bytes, and where its last piece starts.
    best = [(0.0, 0)] + [None] * count
    for i in range(1, count + 1):
        best[i] = (best[i - 1][0] + alone, i - 1)
        last = writes[offsets[i - 1]]
        equal = True
        for j in range(i - 2, -1, -1):
            if not joins[j]:
                break
            span = offsets[i - 1] - offsets[j] + 1
            equal = equal and writes[offsets[j]] == last and offsets[j + 1] == offsets[j] + 1
            if equal:
                cost = best[j][0] + 4 + span + 10 * PROGRAM_BYTE_COST
            else:
                cost = best[j][0] + 3 + span + (8 + span) * PROGRAM_BYTE_COST
            if cost < best[i][0]:
                best[i] = (cost, j)
    pieces = []
    i = count
    while i > 0:
        j = best[i][1]
        pieces.append((j, i))
        i = j
    runs = []
    for j, i in reversed(pieces):
        first = offsets[j]
        data = [0] * (offsets[i - 1] - first + 1)
        for at in offsets[j:i]:
            data[at - first] = writes[at]
        runs.append((first, data))
    return runs


def emit(whole, partial):
    code, data = [], []
    counts = {"bytes written": 0, "runs of rep": 0, "bytes stored alone": 0, "register writes": 0}
    state = {"map": 0xF, "enable": 0, "ones": 0}

    def register(port, index, key, value):
        if state[key] != value:
            state[key] = value
            code.append("    movw $0x%04X, %%ax\n    movw $0x%X, %%dx\n    outw %%ax, %%dx" % (value << 8 | index, port))
            counts["register writes"] += 1

    setups = [(key, writes, True) for key, writes in sorted(whole.items())]
    setups += [(key, writes, False) for key, writes in sorted(partial.items())]
    for number, (key, writes, is_whole) in enumerate(setups):
        mask, enable, ones = key
        register(0x3C4, 2, "map", mask)
        register(0x3CE, 1, "enable", enable)
        register(0x3CE, 0, "ones", ones)
        # Bytes that a later whole setup writes again may take anything now.
        free = set()
        if is_whole:
            for _, later, later_whole in setups[number + 1:]:
                if later_whole:
                    free.update(later)
        for offset, run in runs_of(writes, is_whole and ones == 0, free):
            counts["bytes written"] += len(run)
            if len(run) == 1:
                code.append("    movb $0x%02X, %%es:0x%04X" % (run[0], offset))
                counts["bytes stored alone"] += 1
                continue
            counts["runs of rep"] += 1
            code.append("    movw $0x%04X, %%di\n    movw $%d, %%cx" % (offset, len(run)))
            if len(set(run)) == 1:
                code.append("    movb $0x%02X, %%al\n    rep stosb" % run[0])
            else:
                code.append("    rep movsb")
                data.extend(run)
    return code, data, counts


def main():
    global PLANES
    png, output = sys.argv[1:3]
    width, height, palette, rows = read_png(png)
    if (width, height) != (640, 480):
        sys.exit(f"{png}: not a 640 x 480 picture")
    PLANES = plane_bytes(rows)
    if any(pixel > 15 for row in rows for pixel in row):
        sys.exit(f"{png}: a pixel beyond the 16 attributes")
    whole, partial = plan_writes(PLANES)
    code, data, counts = emit(whole, partial)
    # The PNG holds (v * 255 + 31) / 63 of each 6-bit level v.
    levels = [(value * 63 + 127) // 255 for colour in palette[:16] for value in colour]
    summary = "%d lit bytes, %s" % (len(PLANES), ", ".join("%d %s" % (v, k) for k, v in counts.items()))
    lines = ["// Generated by bench/dos/floor_picture.py from %s: do not edit." % os.path.basename(png),
             "// " + summary,
             "    .code16",
             "    .section .rodata.floorPicture, \"a\"",
             "    .globl floorPalette",
             "floorPalette:",
             "    .byte " + ", ".join(str(level) for level in levels),
             "floorData:"]
    for at in range(0, len(data), 16):
        lines.append("    .byte " + ", ".join("0x%02X" % byte for byte in data[at:at + 16]))
    lines += ["    .section .text.floorPicture, \"ax\"",
              "    .globl floorPicture",
              "floorPicture:",
              "    movw $0xA000, %ax",
              "    movw %ax, %es",
              "    movw $floorData, %si"]
    lines += code
    lines += ["    movw %ds, %ax", "    movw %ax, %es", "    retl", "    .section .note.GNU-stack, \"\", @progbits", ""]
    with open(output, "w") as file:
        file.write("\n".join(lines))


PLANES = {}

if __name__ == "__main__":
    main()
