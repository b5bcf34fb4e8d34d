// Signals that ask the program to end (SIGINT, SIGTERM, SIGHUP). The handler raises a
// flag and makes a pipe readable, so that a wait for the next event, in whichever
// thread the signal lands, ends at once and the key loop notices the flag.
#pragma once

void installQuitSignals();
bool quitSignalled();
// Readable once a quit signal has come.
int quitSignalDescriptor();
