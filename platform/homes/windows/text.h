// Between the program's UTF-8 messages and Windows' UTF-16, and the reasons Windows
// gives for its error codes.
#pragma once

#include "platform/homes/windows/win32.h"

#include <cstddef>

// UTF-8 (or ASCII) into a wide string of `capacity` characters, cut if need be and
// always ended by 0.
void widenText(const char *text, wchar_t *out, std::size_t capacity);

// The system's own text for a Windows error code, in the user's language, as UTF-8 on
// one line with no full stop at the end.
const char *systemErrorText(DWORD error);
