// SPDX-License-Identifier: MIT
#pragma once

// Forced into every Windows translation unit by the build, ahead of any header.

// The runtime's own printf family, which lives in msvcrt.dll, not mingw's replacement.
#define __USE_MINGW_ANSI_STDIO 0

#include <stdio.h>

// stdout straight from msvcrt.dll's stream table, without mingw's static accessor.
#undef stdout
#define stdout (&__iob_func()[1])
