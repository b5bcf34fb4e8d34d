// `vgamix.exe export FORMAT [FILE...]`: the shared export command over Windows' files
// and the standard handles.
#pragma once

// Takes the words after "export" from the program's command line; returns the exit
// status.
int runWindowsExport();
