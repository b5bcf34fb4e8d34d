// What the web home's parts share among themselves.
#pragma once

// Shows on the canvas what changed since it was last shown.
void showScreen();

// An instance that imports the palettes the page was given rather than run the mixer:
// runs the import and tells the page how it ended; false when the page gave none.
bool runPageImport();
// While an import runs: the canvas is the mixer's, left alone, and a failure ends the
// import alone.
bool importRunning();
void importFailed(const char *message);
