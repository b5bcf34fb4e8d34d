// What the web home's parts share among themselves.
#pragma once

// Shows on the canvas what changed since it was last shown.
void showScreen();
