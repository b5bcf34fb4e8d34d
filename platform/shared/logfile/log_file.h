// The log-file engine's extras beyond the contract in platform/platform.h.
#pragma once

#include "platform/platform.h"

#include <cstddef>

// Closes the log without writing or checking anything: for a run that a test stopped
// in the middle.
void abandonTextFile();
