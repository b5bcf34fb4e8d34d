// The log-file engine's extras beyond the contract in platform/platform.h.
#pragma once

#include "platform/platform.h"

#include <cstddef>

// Ends the run with "vgamix: <pieces...>: <the reason for error>".
[[noreturn]] void failFileService(const char *const *pieces, std::size_t count, FileError error);

// Closes the log without writing or checking anything: for a run that a test stopped
// in the middle.
void abandonTextFile();
