// Processes and their users' tokens: a process snapshot over /proc (image name = the program's file
// name), OpenProcess, the token of another process, DuplicateTokenEx, ImpersonateLoggedOnUser and
// RevertToSelf. Impersonation changes the calling thread's effective user and group ids only (the
// kernel keeps credentials per thread); the process keeps its own. Snapshots, processes and tokens
// are kernel objects (sync.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/types.h"

inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
inline constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr int MAX_PATH_CHARS = 260;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_NO_TOKEN = 1008;
inline constexpr DWORD ERROR_BAD_IMPERSONATION_LEVEL = 1346;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct PROCESSENTRY32W {
    DWORD dwSize;  // sizeof(PROCESSENTRY32W), set by the caller
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH_CHARS];
};

enum SECURITY_IMPERSONATION_LEVEL {
    SecurityAnonymous,
    SecurityIdentification,
    SecurityImpersonation,
    SecurityDelegation,
};
enum TOKEN_TYPE {
    TokenPrimary = 1,
    TokenImpersonation,
};

// Only TH32CS_SNAPPROCESS; INVALID_HANDLE_VALUE on failure.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id);
// FALSE with ERROR_NO_MORE_FILES after the last entry; ERROR_BAD_LENGTH (24) when dwSize is wrong.
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);

// A handle to a running process (null and ERROR_INVALID_PARAMETER when there is none with that id).
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);
BOOL DuplicateTokenEx(HANDLE token, DWORD access, void* attributes, SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                      HANDLE* new_token);
// Takes on the token's user for the calling thread. Only root may become another user; becoming the
// user one already is always succeeds.
BOOL ImpersonateLoggedOnUser(HANDLE token);
BOOL RevertToSelf();

namespace lumiro::platform {

// OpenProcessToken for a handle from OpenProcess (security.cpp hands such handles here).
BOOL OpenOtherProcessToken(HANDLE process, DWORD access, HANDLE* token);

// The image name of a process: the file name of /proc/PID/exe, else /proc/PID/comm. Empty when the
// process is gone. Anyone can start a program of any name: a name says nothing about whose it is.
std::wstring ProcessImageName(DWORD process_id);

// The user of the desktop session this program was started from, from what the launcher set and a
// user cannot forge for a root process: SUDO_UID (sudo sets it), else PKEXEC_UID (pkexec sets it
// in the environment it cleans), else this process's real user id (a person who starts a program
// with capabilities, or root itself).
std::uint32_t DesktopSessionUser();

// True when the process runs as the desktop session's user: its real, effective and saved user ids
// are all that user's. False when it is gone.
bool RunsAsDesktopSessionUser(DWORD process_id);

}  // namespace lumiro::platform
