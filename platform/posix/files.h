// The text-file services on a POSIX host, shared by the desktop and the headless
// front ends. A failure is handed to the front end, which ends the program.
#pragma once

// Provided by the front end: leave the screen, print the message, exit with status 1.
[[noreturn]] void hostServiceFailed(const char *message);

// Closes the log without writing or checking anything: for a run that a test stopped
// in the middle.
void abandonTextFile();
