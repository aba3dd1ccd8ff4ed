// Registry calls over a small key/value store kept in files under the state root.
//
// A key is a folder <state root>/registry/<hive>/<key>/<subkey>/...; each value is a file in its
// key's folder named "=" plus the value name (empty for the default value), holding the type as 4
// little-endian bytes and then the data. Key and value names compare without regard to ASCII case,
// as on Windows; names are folded to lower case on disk and bytes outside [a-z0-9_{}-] are written
// as %XX (so "." and ".." never name a folder).
//
// Values the system owns rather than the store: the DWORD "MediaSubType" of the key
// SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}\NAME\Connection
// under HKEY_LOCAL_MACHINE reads 2 while the interface NAME is wireless (ip_helper.h); for other
// interfaces it comes from the store like any value.
//
// Handles may be used from any thread; one handle must not be closed while another thread uses it.
#pragma once

#include "platform/core/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr LONG ERROR_MORE_DATA = 234;

// The Windows calls, with their results as error codes (ERROR_SUCCESS on success).
// security_attributes is accepted and ignored (pass null); the class text is ignored.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* security_attributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Needs KEY_QUERY_VALUE on the handle. With lpData null only the size is reported; with too small a
// *lpcbData, ERROR_MORE_DATA and the size needed. A missing value is ERROR_FILE_NOT_FOUND.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
// Needs KEY_SET_VALUE on the handle.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegCloseKey(HKEY hKey);
