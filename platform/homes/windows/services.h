// What the entry sets up before the editor runs.
#pragma once

// The in-memory surface that the display services draw into.
void startWindowsHome();

// A command (import) writes the log with no window: a failure then goes to standard
// error, and to a message box only when there is none.
void startWindowsCommand();
