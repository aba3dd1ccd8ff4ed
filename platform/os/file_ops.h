// File calls of the Win32 shape: the Windows directory, file attributes and copying, over the
// drive mapping of paths.h.
//
// Every path goes through MapPath: "C:\Windows\..." lands under the state root, any other path
// (such as a bare "qrv-npf.sys") is used as it is, so a relative one is relative to the process's
// current directory, as on Windows. The calls may be used from any thread.
#pragma once

#include "platform/core/types.h"

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;

// Writes "C:\Windows" with its NUL and returns its length without the NUL. When `size` characters
// cannot hold it (or `buffer` is null), nothing is written and the size needed, NUL included, is
// returned, as Windows does.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);

// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_NORMAL for any other file, or
// FILE_ATTRIBUTE_READONLY when nobody may write it. INVALID_FILE_ATTRIBUTES, with
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND, when there is nothing at the path.
DWORD GetFileAttributesW(LPCWSTR path);

// Copies a regular file. The copy is written to a temporary file beside the destination and
// renamed into place, so a reader never sees half a file and a failed copy leaves the destination
// as it was. With `fail_if_exists`, an existing destination is left alone and the call fails with
// ERROR_FILE_EXISTS. Missing folders above a destination in the drive tree are created (the
// system's folders, such as C:\Windows\system32\drivers, exist on Windows). The copy keeps the
// source's permission bits.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists);
