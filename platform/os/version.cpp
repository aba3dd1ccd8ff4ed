// GetVersionExW: a fixed Windows version, overridable through LUMIRO_WINVER.
#include "platform/os/version.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Version {
    DWORD major = 10;
    DWORD minor = 0;
    DWORD build = 19045;
};

// The builds that go with the versions tests ask for, so that the numbers look like a real system's.
DWORD TypicalBuild(DWORD major, DWORD minor) {
    if (major == 5 && minor == 0) return 2195;
    if (major == 5 && minor == 1) return 2600;
    if (major == 5 && minor == 2) return 3790;
    if (major == 6 && minor == 0) return 6002;
    if (major == 6 && minor == 1) return 7601;
    if (major == 6 && minor == 2) return 9200;
    if (major == 6 && minor == 3) return 9600;
    if (major == 10) return 19045;
    return 0;
}

// Reads a decimal number of at most 9 digits at *text and moves past it.
bool ReadNumber(const char*& text, DWORD& value) {
    int digits = 0;
    value = 0;
    while (*text >= '0' && *text <= '9') {
        if (++digits > 9) return false;
        value = value * 10 + static_cast<DWORD>(*text - '0');
        ++text;
    }
    return digits > 0;
}

Version CurrentVersion() {
    Version v;
    const char* text = std::getenv("LUMIRO_WINVER");
    if (text == nullptr || *text == '\0') return v;
    Version wanted;
    if (!ReadNumber(text, wanted.major) || *text++ != '.' || !ReadNumber(text, wanted.minor)) return v;
    if (*text == '.') {
        ++text;
        if (!ReadNumber(text, wanted.build)) return v;
    } else {
        wanted.build = TypicalBuild(wanted.major, wanted.minor);
    }
    if (*text != '\0') return v;
    return wanted;
}

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const Version v = CurrentVersion();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}
