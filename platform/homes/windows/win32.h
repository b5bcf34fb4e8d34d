// <windows.h> for this home: wingdi.h defines DEFAULT_PALETTE (a stock object that the
// program never uses) as a macro, which would replace the PC's default palette.
#pragma once

#include <windows.h>

#undef DEFAULT_PALETTE
