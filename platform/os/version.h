// The operating-system version the system sees: a Windows version number, 10.0 unless LUMIRO_WINVER says otherwise.
#pragma once

#include "platform/core/types.h"

// The Windows layout: five DWORDs and 128 UTF-16 units, 276 bytes, the size callers put into
// dwOSVersionInfoSize. The text field keeps 2-byte units (not wchar_t) so that the size holds.
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char16_t szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
static_assert(sizeof(OSVERSIONINFOW) == 276);

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fills the structure when dwOSVersionInfoSize is 276; otherwise fails with
// ERROR_INSUFFICIENT_BUFFER. The version is 10.0 (build 19045) unless the environment variable
// LUMIRO_WINVER holds "MAJOR.MINOR" or "MAJOR.MINOR.BUILD" (for example "5.1" or "6.0.6002"),
// read afresh on every call so tests can switch it; a value that does not read that way is ignored.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
