#!/usr/bin/env python3
"""Writes the floor program's picture as 16-bit assembler: the finished start-up screen
(tests/data/expected/startup.png, which the golden tests hold the mixer to) as the plainest
fast writes to mode 12h's video memory, planned here so that nothing is worked out at run
time. Plain Python, like the page's picture.

    floor_picture.py PNG OUTPUT.S [bytes | wide [NAME [BYTE-COST [ds]]]]

The mode set leaves video memory black, write mode 0, all four planes enabled and
set/reset off. Every byte of video memory that is not black is then written once in one
setup of the graphics controller: planes whose value is all ones or all zeros come from
set/reset, the others from the byte written, so a byte of one colour on black (a glyph's
line, a box's edge) or wholly of one colour is one write. A byte whose planes hold two
patterns is first written whole with one of them, then the other planes alone through the
map mask. The bytes of one setup go down video memory, as stores of their own or runs of
rep from the data (rep stos when the run's bytes are equal), whichever costs fewer
instructions (see runs_of); a piece may write black bytes between its own, or bytes that a
later setup writes again. The plan uses the 386's word and dword stores and moves, as the
mixer's fills do; with `bytes` it writes a byte at a time, the plainer floor kept beside it.

The assembler defines floorPalette (the 16 DAC entries, 6-bit levels) and floorPicture
(called by calll; loses AX, CX, DX, SI and DI, leaves ES as DS); with NAME, NAME and
NAMEPalette instead (VGAMIX.COM's start-up picture is planned here too), and with
BYTE-COST what a byte of the program counts for against an instruction in its place;
with ds the stores go through DS, which the picture points at video memory meanwhile,
without a segment prefix each: a smaller program, the same instructions.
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
# The wide plan's stores cover more bytes each, so it fits with a byte counting for less:
# from 0 to 0.05 it times the same, 0.06 ms faster than at 0.1.
PROGRAM_BYTE_COST = 0.1
WIDE_PROGRAM_BYTE_COST = 0.02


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


def piece_costs(span, equal, wide):
    """[(cost, kind)] of the ways to write `span` bytes as one piece: a store of its own
    (in the wide plan a word or a dword too), or a run of rep, its bytes equal or not. A
    run of rep costs three instructions before its bytes (four when it stores one value),
    an iteration a byte, or one a dword and a movsw/movsb for what is left over in the wide
    plan; a store of its own one. Each byte of code or data counts PROGRAM_BYTE_COST."""
    costs = []
    if span == 1:
        costs.append((1 + 6 * PROGRAM_BYTE_COST, "byte"))
    if wide and span == 2:
        costs.append((1 + 7 * PROGRAM_BYTE_COST, "word"))
    if wide and span == 4:
        costs.append((1 + 10 * PROGRAM_BYTE_COST, "dword"))
    if span > 1:
        if wide:
            rest = (span % 4 >= 2) + (span % 2)
            iterations = span // 4 + rest
            if equal:
                costs.append((4 + iterations + (15 + rest) * PROGRAM_BYTE_COST, "stos"))
            costs.append((3 + iterations + (9 + rest + span) * PROGRAM_BYTE_COST, "movs"))
        else:
            if equal:
                costs.append((4 + span + 10 * PROGRAM_BYTE_COST, "stos"))
            costs.append((3 + span + (8 + span) * PROGRAM_BYTE_COST, "movs"))
    return costs


def runs_of(writes, black_allowed, free, wide):
    """The setup's bytes as pieces (offset, bytes, kind) of the fewest instructions, each
    byte of the program counted as PROGRAM_BYTE_COST of one (see piece_costs). A piece may
    cover bytes that may take anything (`free`), and black ones where the setup writes
    black for a 0."""
    offsets = sorted(writes)
    count = len(offsets)
    joins = [all(at in free or (black_allowed and at not in PLANES) for at in range(offsets[j] + 1, offsets[j + 1]))
             for j in range(count - 1)]
    # best[i]: the cost of the first i bytes, where its last piece starts, and its kind.
    best = [(0.0, 0, None)] + [None] * count
    for i in range(1, count + 1):
        cost, kind = min(piece_costs(1, True, wide))
        best[i] = (best[i - 1][0] + cost, i - 1, kind)
        last = writes[offsets[i - 1]]
        equal = True
        for j in range(i - 2, -1, -1):
            if not joins[j]:
                break
            span = offsets[i - 1] - offsets[j] + 1
            equal = equal and writes[offsets[j]] == last and offsets[j + 1] == offsets[j] + 1
            for cost, kind in piece_costs(span, equal, wide):
                if best[j][0] + cost < best[i][0]:
                    best[i] = (best[j][0] + cost, j, kind)
    pieces = []
    i = count
    while i > 0:
        j, kind = best[i][1], best[i][2]
        pieces.append((j, i, kind))
        i = j
    runs = []
    for j, i, kind in reversed(pieces):
        first = offsets[j]
        data = [0] * (offsets[i - 1] - first + 1)
        for at in offsets[j:i]:
            data[at - first] = writes[at]
        runs.append((first, data, kind))
    return runs


def little(data):
    """The bytes as the number a little-endian store writes."""
    return sum(byte << 8 * at for at, byte in enumerate(data))


def emit(whole, partial, wide):
    code, data = [], []
    counts = {"bytes written": 0, "runs of rep": 0, "bytes stored alone": 0}
    if wide:
        counts.update({"words stored alone": 0, "dwords stored alone": 0})
    counts["register writes"] = 0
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
        for offset, run, kind in runs_of(writes, is_whole and ones == 0, free, wide):
            counts["bytes written"] += len(run)
            if kind == "byte":
                code.append("    movb $0x%02X, %s0x%04X" % (run[0], STORE_SEGMENT, offset))
                counts["bytes stored alone"] += 1
                continue
            if kind == "word":
                code.append("    movw $0x%04X, %s0x%04X" % (little(run), STORE_SEGMENT, offset))
                counts["words stored alone"] += 1
                continue
            if kind == "dword":
                code.append("    movl $0x%08X, %s0x%04X" % (little(run), STORE_SEGMENT, offset))
                counts["dwords stored alone"] += 1
                continue
            counts["runs of rep"] += 1
            code.append("    movw $0x%04X, %%di" % offset)
            if kind == "stos":
                code.append("    movl $0x%08X, %%eax" % (run[0] * 0x01010101) if wide else "    movb $0x%02X, %%al" % run[0])
            else:
                data.extend(run)
            op = "stos" if kind == "stos" else "movs"
            # The data is in the program's segment, whichever DS holds.
            operands = " %cs:(%si), %es:(%di)" if op == "movs" and STORE_SEGMENT == "" else ""
            if not wide:
                code.append("    movw $%d, %%cx\n    rep %sb%s" % (len(run), op, operands))
                continue
            # The 386's dword form, the odd word and byte after it.
            if len(run) >= 4:
                code.append("    movw $%d, %%cx\n    rep %sl%s" % (len(run) // 4, op, operands))
            if len(run) % 4 >= 2:
                code.append("    %sw%s" % (op, operands))
            if len(run) % 2:
                code.append("    %sb%s" % (op, operands))
    return code, data, counts


def main():
    global PLANES
    png, output = sys.argv[1:3]
    wide = sys.argv[3:4] != ["bytes"]
    name = sys.argv[4] if len(sys.argv) > 4 else "floorPicture"
    prefix = name[:-len("Picture")] if name.endswith("Picture") else name
    global PROGRAM_BYTE_COST
    if wide:
        PROGRAM_BYTE_COST = float(sys.argv[5]) if len(sys.argv) > 5 else WIDE_PROGRAM_BYTE_COST
    global STORE_SEGMENT
    if sys.argv[6:7] == ["ds"]:
        STORE_SEGMENT = ""
    width, height, palette, rows = read_png(png)
    if (width, height) != (640, 480):
        sys.exit(f"{png}: not a 640 x 480 picture")
    PLANES = plane_bytes(rows)
    if any(pixel > 15 for row in rows for pixel in row):
        sys.exit(f"{png}: a pixel beyond the 16 attributes")
    whole, partial = plan_writes(PLANES)
    code, data, counts = emit(whole, partial, wide)
    # The PNG holds (v * 255 + 31) / 63 of each 6-bit level v.
    levels = [(value * 63 + 127) // 255 for colour in palette[:16] for value in colour]
    summary = "%d lit bytes, %s" % (len(PLANES), ", ".join("%d %s" % (v, k) for k, v in counts.items()))
    lines = ["// Generated by bench/dos/floor_picture.py from %s: do not edit." % os.path.basename(png),
             "// " + summary,
             "    .code16",
             "    .section .rodata.%s, \"a\"" % name,
             "    .globl %sPalette" % prefix,
             "%sPalette:" % prefix,
             "    .byte " + ", ".join(str(level) for level in levels),
             "%sData:" % prefix]
    for at in range(0, len(data), 16):
        lines.append("    .byte " + ", ".join("0x%02X" % byte for byte in data[at:at + 16]))
    lines += ["    .section .text.%s, \"ax\"" % name,
              "    .globl " + name,
              name + ":",
              "    movw $0xA000, %ax",
              "    movw %ax, %es",
              "    movw $%sData, %%si" % prefix]
    if STORE_SEGMENT == "":
        lines += ["    pushw %ds", "    movw %ax, %ds"]
    lines += code
    # A routine as nm shows it, with its size, for a profile of the program that runs it.
    if STORE_SEGMENT == "":
        lines += ["    popw %ds"]
    lines += ["    movw %ds, %ax", "    movw %ax, %es", "    retl", "    .type %s, @function" % name,
              "    .size %s, . - %s" % (name, name), "    .section .note.GNU-stack, \"\", @progbits", ""]
    with open(output, "w") as file:
        file.write("\n".join(lines))


PLANES = {}
# The prefix of a store into video memory.
STORE_SEGMENT = "%es:"

if __name__ == "__main__":
    main()
