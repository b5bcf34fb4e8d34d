// What the entry sets up before the editor runs.
#pragma once

// The in-memory surface that the display services draw into.
void startWindowsHome();
