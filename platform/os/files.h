// The C runtime's file calls that the system uses, with Windows-style paths mapped under the state root.
#pragma once

#include <cstdio>

#include "platform/core/types.h"

using errno_t = int;

// fopen with the path mapped; a write or append into the drive tree creates missing folders.
errno_t fopen_s(FILE** file, const char* path, const char* mode);
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
