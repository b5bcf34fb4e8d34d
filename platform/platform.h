// The one contract between the mixer and the machine it runs on. The editor and the
// colour log call the services below and nothing else; every home of the mixer
// (platform/homes/: the desktop window, the headless test machine, DOS, ...) makes
// them true, partly with its own code, partly with the building blocks in
// platform/shared/. docs/porting.md says what each service must guarantee.
//
// Who defines what, section by section below:
//   each home            setScreenMode, pollKey, lineEntryInterrupted, terminateProgram,
//                        hostServiceFailed, and the file primitives (the last section);
//                        platform/homes/template/ has a stub for each
//   the surface block    the other display services, for a home that draws into an
//                        in-memory screen (platform/shared/surface); a home with a
//                        screen of its own (DOS) defines them itself
//   line entry           readLine (platform/shared/lineentry)
//   the log-file engine  the colour log's text file (platform/shared/logfile)
//
// A service that fails ends the run with its own message ("vgamix: cannot ...:
// <reason>", status 1): callers never see an error.
//
// Freestanding: the DOS build compiles the callers of this header without a hosted
// library, so it uses only header-only parts of the standard library.
#pragma once

#include "platform/pc.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A colour attribute 0..15 of the 16-colour display.
using Attribute = std::uint8_t;

// 65536 x blue + 256 x green + red, each level 0..63.
using PaletteValue = std::int32_t;

// What one poll of the keyboard gives: no character, one for an ordinary key, or
// two (code 0, then the PC scan code) for an extended key.
struct KeyText {
    std::uint8_t length = 0;
    char characters[2] = {0, 0};
};

constexpr KeyText extendedKeyText(std::uint8_t scanCode)
{
    return {2, {0, static_cast<char>(scanCode)}};
}

// One CP437 character; character 0 would read as the start of an extended key, so it
// gives no key at all.
constexpr KeyText characterKeyText(char character)
{
    return character == 0 ? KeyText{} : KeyText{1, {character, 0}};
}

// End, which a home gives once the user has asked to end (a closed window, a signal).
constexpr KeyText endKeyText()
{
    return extendedKeyText(SCAN_END);
}

// ---- Each home.
void setScreenMode(int mode); // 12: graphics, cleared, text colour 15. 0: text mode.
KeyText pollKey();            // never waits for a key; may sleep until an event when none is queued

// True once the user has asked the program to end (a closed window, a signal): a line
// entry then ends as if Enter had been pressed.
bool lineEntryInterrupted();

[[noreturn]] void terminateProgram();

// Shows the picture as drawn so far, now: a wait follows (a long log moved at the start),
// and the user sees the mixer rather than an empty window meanwhile. A home whose screen
// is always shown (DOS) puts up only what it has kept back.
void showPicture();

// Tells the user something that does not end the run (one line, no line end), where the
// user of that home sees such things: standard error, or after the run where the screen
// is the terminal.
void hostNote(const char *message);

// Leaves the screen, shows the message (one line, no line end) where the user of that
// home will see it, and ends the run with status 1.
[[noreturn]] void hostServiceFailed(const char *message);

// ---- Display services. The surface block, platform/shared/surface, defines them
// over an in-memory screen, and the home's setScreenMode calls setSurfaceMode; a
// home with a screen of its own defines them itself.
// Rows and columns count from 1; pixels from 0 at the top left.
void clearScreen();
void restoreDefaultPalette();
void setPaletteEntry(Attribute attribute, PaletteValue value);
void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled);
void locateCursor(int row, int column);
void setTextColour(Attribute attribute);
void printText(std::string_view text); // CP437, opaque cells, no line break added
void setTextWindow(int top, int bottom);
void textCursor(int &row, int &column); // the cell where the next character goes

// ---- Line entry, platform/shared/lineentry, over pollKey, lineEntryInterrupted,
// printText and textCursor.
// Reads a line typed at the cursor and echoed there in the text colour; Enter ends it.
// At most `capacity` printable CP437 characters are taken; returns how many.
std::size_t readLine(char *buffer, std::size_t capacity);

// ---- The colour log's text file. Shared: platform/shared/logfile, over the file
// primitives below. One output file is open at a time.

// What keeping a log's records needs to know of its layout.
constexpr std::size_t RECORD_CUT_SHORT = static_cast<std::size_t>(-1);
struct LogLayout {
    std::string_view firstLine; // with its line end
    std::size_t longestRecord;
    // The length of the record that `bytes` begin with: 0 when they begin none,
    // RECORD_CUT_SHORT when they are the start of one that the count cuts short.
    std::size_t (*recordLength)(const char *bytes, std::size_t count);
    // A log in a form that people's tools leave (other line ends, trailing spaces
    // dropped), read record by record; nullptr where a home has no room for it. A
    // reading begins with `rewriteBegin`; `rewriteBytes` takes the file's next bytes
    // (none at its end) and hands each record it completes, in the program's own form,
    // to `emit`; false once the file is found to be no log, when `describeFault` tells
    // where and what ("7: GREEN = 64 is no level: levels are 0 to 63") and its length.
    void (*rewriteBegin)();
    bool (*rewriteBytes)(const char *bytes, std::size_t count,
                         void (*emit)(const char *record, std::size_t length));
    std::size_t (*describeFault)(char *text, std::size_t capacity);
};

// The log under this name is this run's alone, before anything touches it: a second
// copy of the mixer in the same folder stops here.
void claimTextFile(const char *name);
// Begins the log under `name` anew with its first line, once the records it holds are
// added to the end of the log `backup` (made when missing). `journal` is where the
// start notes how long `backup` was, so that a start cut short is taken back or done
// whole by the next one, never done twice; `keptJournal` is where a journal that does
// not agree with the files is kept for a person to look at.
void startTextFile(const char *name, const char *backup, const char *journal, const char *keptJournal,
                   const LogLayout &layout);
// Opens the log under `name` (claimed) to add records after its last whole one, as an
// import does (a record cut short after it, a save that never finished, is cut off); a
// missing log is made with its first line, which goes to the disk with the first
// commit. Anything else under the name ends the run as not a colour log. Records then go
// in by writeText and commitTextFile, as a save's.
void appendTextFile(const char *name, const LogLayout &layout);
void createTextFile(const char *name); // an existing file is emptied
// Cuts the log back to its last commit and closes it: what was written since is gone.
void takeBackTextFile();
void writeText(std::string_view text);
void endLine();        // CR LF
void commitTextFile(); // everything written so far is on the disk
void closeTextFile();

// ---- File primitives: each home supplies these few, and the shared log-file engine
// builds the services above on them. Each returns FILE_OK or the home's own error code,
// which only fileErrorText interprets.
using FileHandle = std::intptr_t;
// Sizes and offsets: 64 bits, since a log may outgrow 4 GiB; DOS counts a file's length in
// 32 bits, and no file there is longer.
#if __STDC_HOSTED__
using FileOffset = std::uint64_t;
#else
using FileOffset = std::uint32_t;
#endif
using FileError = int;
constexpr FileError FILE_OK = 0;
// A write that took fewer bytes than it was given, with no error of the home's own.
constexpr FileError FILE_NO_SPACE = -1;
// Another copy of the mixer holds the log of this folder.
constexpr FileError FILE_IN_USE = -2;
// The open file is no longer the one under its name (deleted, renamed away, replaced).
constexpr FileError FILE_REMOVED = -3;
// fileOpen: no file under the name (for reading: nothing that can hold saved text).
constexpr FileError FILE_MISSING = -4;

// Makes the log under `name` this run's alone, for the whole run; FILE_IN_USE when
// another copy holds it. Nothing is created, emptied or renamed.
FileError fileClaim(const char *name);
// An existing file, never made: for reading only, or for reading and writing (then a
// link or anything but a plain file under the name is refused).
FileError fileOpen(const char *name, bool writing, FileHandle &handle);
FileError fileCreate(const char *name, FileHandle &handle); // for writing, emptied
// Reads some of the bytes from `offset` on in one call; `got` 0 at the end. It and
// fileSize may move the write position.
FileError fileRead(FileHandle handle, FileOffset offset, char *bytes, std::size_t count, std::size_t &got);
// Writes some of the bytes at the write position; `written` tells how many. A short
// count is not an error by itself: the engine asks again for the rest.
FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written);
FileError fileSync(FileHandle handle); // all written is on the disk
FileError fileSize(FileHandle handle, FileOffset &size);
// The open file is still the one under `name` (else FILE_REMOVED), and `size` is what
// it really holds on the disk, as far as the home can tell. A home that reopens the file
// to find out hands back the new handle.
FileError fileConfirm(FileHandle &handle, const char *name, FileOffset &size);
// Cuts the file back to `size` (never more than it holds) and puts the write position
// there.
FileError fileTruncate(FileHandle handle, FileOffset size);
FileError fileClose(FileHandle handle);
FileError fileRemove(const char *name);     // FILE_OK when nothing is there
const char *fileErrorText(FileError error); // the reason, as the home's users know it
