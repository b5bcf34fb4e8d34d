// The line entry that every home of the mixer shares. It is built on the platform's
// own pollKey and printText; each platform that links it provides these two hooks.
#pragma once

// The cell where the next character will appear.
void textCursor(int &row, int &column);

// True once the user has asked the program to end (a closed window, a signal): the
// entry then ends as if Enter had been pressed.
bool lineEntryInterrupted();
