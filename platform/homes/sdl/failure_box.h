// Where the desktop program says why a run ended with status 1.
#pragma once

// From here on a failure is shown in a message box as well as on standard error,
// unless standard error is a terminal: for the mixer's window, not the command-line
// tools (export, import), whose callers read standard error.
void showFailuresInABox();
