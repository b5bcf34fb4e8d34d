// What the two converter programs share: the logs and standard output through DOS, and
// the command tail as words.
#pragma once

#include "colourlog/colour_export.h"
#include "platform/shared/commandline/export_command.h"

#include <cstddef>
#include <cstdint>

// The logs read, standard output written through DOS handles, for the converter.
extern const ExportStreams DOS_STREAMS;
// Standard error, in DOS's line ends.
extern const ErrorOutput DOS_ERRORS;

// All of the bytes to the handle, or false with the reason: a redirection to a full
// disk takes fewer than it was given.
bool writeAll(std::uint16_t handle, const char *bytes, std::size_t count, const char *&reason);

// The words of the command tail at PSP:81h, in a buffer of their own; at most
// MOST_WORDS of them.
constexpr std::size_t MOST_WORDS = 64;
std::size_t splitTail(const char *words[MOST_WORDS]);

// DOS users type in capitals: commands and formats are taken in either case.
void lowerCase(const char *word);
