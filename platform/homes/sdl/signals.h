// Signals that ask the program to end (SIGINT, SIGTERM, SIGHUP). The handler only
// raises a flag; the key loop notices it on its next poll, within one frame.
#pragma once

void installQuitSignals();
bool quitSignalled();
