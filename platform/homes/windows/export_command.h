// `vgamix.exe export FORMAT [FILE...]` and `vgamix.exe import [--dry-run] FILE...`: the
// shared commands over Windows' files and the standard handles.
#pragma once

// Takes the words after "export" from the program's command line; returns the exit
// status.
int runWindowsExport();

// The same for the words after "import".
int runWindowsImport();
