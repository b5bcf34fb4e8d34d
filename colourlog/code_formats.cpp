// Source code that sets the palette: BASIC, NASM and Pascal for DOS (code page 437 and
// CR LF, as the log is written).
#include "colourlog/export_writer.h"

#include <iterator>

namespace {

constexpr std::string_view CRLF = "\r\n";

// The description as the log holds it, less what would end a line or, for DOS, the
// file; `closer` (such as Pascal's "*)") is split by a space wherever it would end
// the comment early.
char *putDescription(char *at, const SavedColour &colour, std::string_view closer = {})
{
    // Starts as a space so that the first character can't complete a closer. With "*)" as the
    // closer, "a*)b" goes out as "a* )b". One space at most is added for each pair, so a text
    // grows by no more than half its length, and the caller's room has to allow for that.
    char previous = ' ';
    for (std::size_t i = 0; i < colour.descriptionLength; ++i) {
        char character = colour.description[i];
        if (character == '\r' || character == '\n' || character == '\x1A')
            character = ' ';
        if (closer.size() == 2 && previous == closer[0] && character == closer[1])
            *at++ = ' ';
        *at++ = character;
        // This holds the character after its replacement: a line end between '*' and ')' has
        // become a space by now, so the pair is already apart and gets no second space.
        previous = character;
    }
    // Nothing closes the text with a NUL: the caller goes on writing at the returned place and
    // hands the final one to keep.
    return at;
}

// A line of one colour: its numbers and its description.
constexpr std::size_t LINE_MOST = 64 + DESCRIPTION_MOST;

} // namespace

// A null answer means no refusal to convert, so the formats that use this are written for any
// count, 0 included. Their open and close functions must therefore cope with a log of no colours.
const char *codeFormatRefuses(std::size_t)
{
    return nullptr;
}

// ---- BASIC: PALETTE statements for attributes 1 to 15, then every value as DATA.

namespace {

constexpr std::size_t DATA_PER_LINE = 8;

} // namespace

// Called once a section: section 0 starts the program and its PALETTE statements, section 1 the
// DATA block. Three colours give "DATA 3" on a line of its own and then one DATA line of three
// values, which is the order the READ loop in the heading expects.
void basOpen(ExportWriter &writer, std::size_t count, unsigned section)
{
    if (section == 0) {
        put(writer, "' Colours saved with vgamix, in the order they were saved, for SCREEN 12.\r\n"
                    "' PALETTE gives attributes 1 to 15 the first 15 of them; attribute 0, the\r\n"
                    "' background, is left alone. The DATA below vgamixColours holds every\r\n"
                    "' colour's PALETTE value, the count first:\r\n"
                    "'   RESTORE vgamixColours: READ count%: FOR i% = 1 TO count%: READ value&: ...\r\n"
                    "SCREEN 12\r\n");
        return;
    }
    // The count is written even when it is 0: READ count% then still finds its item, and the loop
    // in the heading runs no times.
    put(writer, "vgamixColours:\r\nDATA ");
    putNumber(writer, static_cast<long>(count));
    put(writer, CRLF);
}

// Runs for each colour in both sections. Section 0 drops those past SET_ATTRIBUTES, while section
// 1 writes them all, so that the values agree with the count that basOpen put first.
void basColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section)
{
    if (section == 0) {
        if (index >= SET_ATTRIBUTES)
            return;
        char *at = putText(room(writer, LINE_MOST), "PALETTE ");
        // The colour at index 0 goes to attribute 1, which leaves the background alone.
        at = putDigits(at, static_cast<long>(index + 1));
        at = putText(at, ", ");
        at = putDigits(at, paletteValue(colour.levels));
        // A BASIC comment runs to the end of its line, so no closer is passed: it is enough that
        // putDescription turns CR and LF into spaces.
        if (colour.descriptionLength > 0) {
            at = putText(at, " ' ");
            at = putDescription(at, colour);
        }
        keep(writer, putText(at, CRLF));
        return;
    }
    // The separator goes before a value, so no line ends in a comma: index 0 opens the first DATA
    // line, index 8 ends that line and opens the next, and the others follow a comma. The 16 bytes
    // hold the longest case, 7 characters of separator and the 7 digits of 4144959.
    char *const at =
        putText(room(writer, 16), index % DATA_PER_LINE == 0 ? (index == 0 ? "DATA " : "\r\nDATA ") : ", ");
    keep(writer, putDigits(at, paletteValue(colour.levels)));
}

void basClose(ExportWriter &writer, std::size_t count, unsigned section)
{
    // basColour ends a DATA line only when it starts another, so the last one is still open here.
    // With no colours the line of the count has its end already, and a second would leave an empty
    // line.
    if (section == 1 && count > 0)
        put(writer, CRLF);
}

// ---- NASM: a file to %include, every label vgamix_.

void asmOpen(ExportWriter &writer, std::size_t count, unsigned)
{
    put(writer, "; Colours saved with vgamix, in the order they were saved, for a program that\r\n"
                "; runs in VGA mode 12h: %include this file, set the mode, then\r\n"
                ";         call vgamix_set_palette\r\n"
                "; The routine is 16-bit code and reads its tables through DS.\r\n"
                "%if __BITS__ != 16\r\n"
                "%error \"vgamix_set_palette is 16-bit code: include it where BITS 16 holds\"\r\n"
                "%endif\r\n"
                "\r\n"
                "vgamix_colour_count equ ");
    putNumber(writer, static_cast<long>(count));
    put(writer, "\r\n; The attributes that vgamix_set_palette sets: 1 to this, at most 15.\r\n"
                "vgamix_set_count equ ");
    // The count capped for the routine: 20 saved colours give 15 here, 3 give 3. The table below
    // still holds all 20.
    putNumber(writer, static_cast<long>(setCount(count)));
    // The label is written for a count of 0 too. NASM takes a label with no data behind it, so
    // there is no special case here as there is in the Pascal unit.
    put(writer, "\r\n\r\n"
                "; The 6-bit DAC levels of each colour, in the order the DAC takes them: red,\r\n"
                "; green, blue.\r\n"
                "vgamix_colours:\r\n");
}

// Each colour is three bytes, red first. The routine written by asmClose steps through them with
// "add si, 3" and sends them in this order, so a change here needs the same change there.
void asmColour(ExportWriter &writer, const SavedColour &colour, std::size_t, unsigned)
{
    char *at = putText(room(writer, LINE_MOST), "        db ");
    at = putDigits(at, colour.levels.red, 2);
    at = putText(at, ", ");
    at = putDigits(at, colour.levels.green, 2);
    at = putText(at, ", ");
    at = putDigits(at, colour.levels.blue, 2);
    if (colour.descriptionLength > 0) {
        at = putText(at, " ; ");
        at = putDescription(at, colour);
        // NASM joins a line that ends in a backslash to the next, comments too: the
        // next colour would be lost.
        if (colour.description[colour.descriptionLength - 1] == '\\')
            at = putText(at, " ;");
    }
    keep(writer, putText(at, CRLF));
}

// Follows the last colour with the register table and the routine. In the routine BX is the
// attribute and indexes the register table, while SI walks the colours from the first: attribute 6
// takes register 20 and the bytes at offset 15. BX is compared before anything is read, so a set
// count of 0 leaves at once.
void asmClose(ExportWriter &writer, std::size_t, unsigned)
{
    put(writer, "\r\n");
    putRegisterTableComment(writer, {"; ", "; ", "", CRLF});
    put(writer, "vgamix_dac_registers:\r\n        db ");
    putRegisterList(writer);
    // The flags are pushed first and popped last because cmp, add and inc in the loop change them.
    // The pops mirror the pushes, and a register added to one side must be added to the other.
    put(writer, "\r\n"
                "\r\n"
                "; Gives attributes 1 to vgamix_set_count the first colours, each written to the\r\n"
                "; DAC register its attribute points at: the register to port 3C8h, then red,\r\n"
                "; green and blue to port 3C9h. Keeps every register and the flags.\r\n"
                "vgamix_set_palette:\r\n"
                "        pushf\r\n"
                "        push ax\r\n"
                "        push bx\r\n"
                "        push dx\r\n"
                "        push si\r\n"
                "        mov si, vgamix_colours\r\n"
                "        mov bx, 1\r\n"
                ".attribute:\r\n"
                "        cmp bx, vgamix_set_count\r\n"
                "        ja .done\r\n"
                "        mov al, [vgamix_dac_registers + bx]\r\n"
                "        mov dx, 0x3C8\r\n"
                "        out dx, al\r\n"
                "        inc dx\r\n"
                "        mov al, [si]\r\n"
                "        out dx, al\r\n"
                "        mov al, [si + 1]\r\n"
                "        out dx, al\r\n"
                "        mov al, [si + 2]\r\n"
                "        out dx, al\r\n"
                "        add si, 3\r\n"
                "        inc bx\r\n"
                "        jmp .attribute\r\n"
                ".done:\r\n"
                "        pop si\r\n"
                "        pop dx\r\n"
                "        pop bx\r\n"
                "        pop ax\r\n"
                "        popf\r\n"
                "        ret\r\n");
}

// ---- Pascal: the unit VgaColrs, for Turbo Pascal and Free Pascal alike. Pascal has
// no array of no entries either: with no colour saved the arrays are left out.

namespace {

// Ends the line whether or not there is a description. The entry's comma or bracket has to be
// written before this is called, or it would land inside the comment.
char *putPasComment(char *at, const SavedColour &colour)
{
    if (colour.descriptionLength > 0) {
        at = putText(at, " (* ");
        at = putDescription(at, colour, "*)");
        at = putText(at, " *)");
    }
    return putText(at, CRLF);
}

} // namespace

void pasOpen(ExportWriter &writer, std::size_t count, unsigned section)
{
    // The colours in all, for the colours: the last entry of an array has no comma.
    writer.state[0] = static_cast<std::uint32_t>(count);
    // Section 0 writes the unit's head and opens the array of levels, section 1 opens the array of
    // PALETTE values. Both stand in the same const part of the interface, which pasClose ends.
    if (section == 0) {
        put(writer, "{ Colours saved with vgamix, in the order they were saved, for a program that\r\n"
                    "  runs in VGA mode 12h: VgamixSetPalette gives attributes 1 to VgamixSetCount\r\n"
                    "  the first colours. One source for Turbo Pascal and for Free Pascal (-Mtp);\r\n"
                    "  on Linux, Port needs the unit ports and the right to the ports (ioperm). }\r\n"
                    "unit VgaColrs;\r\n"
                    "\r\n"
                    "interface\r\n"
                    "\r\n"
                    "{$IFDEF UNIX}\r\n"
                    "uses ports;\r\n"
                    "{$ENDIF}\r\n"
                    "\r\n"
                    "type\r\n"
                    "  TVgamixColour = record\r\n"
                    "    Red, Green, Blue: Byte; { 6-bit DAC levels, 0 to 63 }\r\n"
                    "  end;\r\n"
                    "\r\n"
                    "const\r\n"
                    "  VgamixColourCount = ");
        putNumber(writer, static_cast<long>(count));
        put(writer, ";\r\n  { The attributes that VgamixSetPalette sets: 1 to this, at most 15. }\r\n"
                    "  VgamixSetCount = ");
        putNumber(writer, static_cast<long>(setCount(count)));
        put(writer, ";\r\n");
        // No array is opened here, so pasClose must not close one: both go by the same count. The
        // constants above are still written, as 0.
        if (count == 0) {
            put(writer, "  { No colour is saved: Pascal has no array of no entries, so the arrays of\r\n"
                        "    the colours are left out. }\r\n");
            return;
        }
        put(writer, "  { The 6-bit DAC levels of each colour. }\r\n"
                    "  VgamixColours: array[1..VgamixColourCount] of TVgamixColour = (\r\n");
    } else if (count > 0) {
        put(writer, "  { The BASIC PALETTE values, 65536 * Blue + 256 * Green + Red. }\r\n"
                    "  VgamixPaletteValues: array[1..VgamixColourCount] of LongInt = (\r\n");
    }
}

void pasColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section)
{
    // Pascal allows no comma after the last entry, so the count left by pasOpen decides: of 3
    // colours, index 2 closes its record with ")" and the others with "),".
    const bool last = index + 1 == writer.state[0];
    char *at = room(writer, LINE_MOST);
    if (section == 0) {
        at = putText(at, "    (Red: ");
        at = putDigits(at, colour.levels.red, 2);
        at = putText(at, "; Green: ");
        at = putDigits(at, colour.levels.green, 2);
        at = putText(at, "; Blue: ");
        at = putDigits(at, colour.levels.blue, 2);
        at = putText(at, last ? ")" : "),");
    } else {
        at = putText(at, "    ");
        // Seven places hold the largest value, 4144959 for three levels of 63, so the commas and
        // comments line up.
        at = putDigits(at, paletteValue(colour.levels), 7);
        if (!last)
            *at++ = ',';
    }
    keep(writer, putPasComment(at, colour));
}

// Closes the array after either section, but goes on to the register table, the procedure's
// heading and the implementation only after the second. The table is a constant as well, so it has
// to come before the procedure ends the const part.
void pasClose(ExportWriter &writer, std::size_t count, unsigned section)
{
    if (count > 0)
        put(writer, "  );\r\n");
    if (section == 0)
        return;
    put(writer, "\r\n");
    putRegisterTableComment(writer, {"  { ", "    ", " }", CRLF});
    put(writer, "  VgamixDacRegisters: array[0..15] of Byte = (");
    putRegisterList(writer);
    put(writer, ");\r\n"
                "\r\n"
                "{ Gives attributes 1 to VgamixSetCount the first colours, each written to the\r\n"
                "  DAC register its attribute points at: the register to port $3C8, then red,\r\n"
                "  green and blue to port $3C9. }\r\n"
                "procedure VgamixSetPalette;\r\n"
                "\r\n"
                "implementation\r\n"
                "\r\n"
                "procedure VgamixSetPalette;\r\n");
    // Without colours VgamixColours was left out, and a loop that names it would not compile: the
    // procedure stays, with an empty body, so that a program calling it still builds.
    if (count == 0) {
        put(writer, "begin\r\n"
                    "end;\r\n"
                    "\r\n"
                    "end.\r\n");
        return;
    }
    // VgamixColours counts from 1 and VgamixDacRegisters from 0, so the attribute indexes both as
    // it is: attribute 1 takes the first colour.
    put(writer, "var\r\n"
                "  Attribute: Integer;\r\n"
                "begin\r\n"
                "  for Attribute := 1 to VgamixSetCount do\r\n"
                "  begin\r\n"
                "    Port[$3C8] := VgamixDacRegisters[Attribute];\r\n"
                "    Port[$3C9] := VgamixColours[Attribute].Red;\r\n"
                "    Port[$3C9] := VgamixColours[Attribute].Green;\r\n"
                "    Port[$3C9] := VgamixColours[Attribute].Blue\r\n"
                "  end\r\n"
                "end;\r\n"
                "\r\n"
                "end.\r\n");
}
