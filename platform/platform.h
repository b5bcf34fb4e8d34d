// The one interface between the mixer and the machine it runs on: the display in
// 640 x 480 16-colour graphics and in text mode, the keyboard, the text file of the
// colour log and termination. Each folder beside this file implements it for one
// home (the in-memory surface, the desktop window, DOS). A service that fails ends
// the program with its own message; callers never see an error.
//
// Freestanding: the DOS build compiles the callers of this header without a hosted
// library, so it uses only header-only parts of the standard library.
#pragma once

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

// Display. Rows and columns count from 1; pixels from 0 at the top left.
void setScreenMode(int mode); // 12: graphics, cleared, text colour 15. 0: text mode.
void clearScreen();
void restoreDefaultPalette();
void setPaletteEntry(Attribute attribute, PaletteValue value);
void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled);
void locateCursor(int row, int column);
void setTextColour(Attribute attribute);
void printText(std::string_view text); // CP437, opaque cells, no line break added
void setTextWindow(int top, int bottom);

// Keyboard.
KeyText pollKey(); // never waits for a key

// Reads a line typed at the cursor and echoed there in the text colour; Enter ends it.
// At most `capacity` printable CP437 characters are taken; returns how many.
std::size_t readLine(char *buffer, std::size_t capacity);

// Text files in the current directory: one output file open at a time.
// Copies up to `capacity` bytes from the start of the file; -1 if there is no such file.
long readFileStart(const char *name, char *buffer, std::size_t capacity);
void replaceFile(const char *from, const char *to); // rename `from`, replacing `to`
void createTextFile(const char *name);              // an existing file is emptied
void writeText(std::string_view text);
void endLine();        // CR LF
void commitTextFile(); // everything written so far is on the disk
void closeTextFile();

[[noreturn]] void terminateProgram();
