// The program's resources: the table that lumiro-rescomp generates from a manifest registers itself
// here at start-up, and the Win32 resource calls serve its entries by type and id.
#pragma once

#include <cstddef>

#include "platform/core/types.h"

namespace lumiro::res {

// A type or id is a number (name null) or an upper-case name.
struct ResourceEntry {
    WORD type_number;
    const wchar_t* type_name;
    WORD id_number;
    const wchar_t* id_name;
    const unsigned char* data;
    std::size_t size;
};

struct StringEntry {
    WORD id;
    const wchar_t* text;  // NUL-terminated; length excludes the NUL
    std::size_t length;
};

// One program's (or test's) set, as generated. Tables are static and live for the whole process.
struct ResourceModule {
    const ResourceEntry* entries;
    std::size_t entry_count;
    const StringEntry* strings;
    std::size_t string_count;
};

// Called by the generated table during static initialisation; tables registered later are searched
// after earlier ones. Returns true so that the generated code can keep the call in an initialiser.
bool RegisterResourceModule(const ResourceModule* module);

}  // namespace lumiro::res

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

// Every registered table belongs to the one program, so the module handle is not consulted: null
// and any instance handle find the same resources. Names compare without case; "#123" names 123.
//
// What the data hold, by type:
//   RT_BITMAP      a packed device-independent bitmap: the .bmp file without its 14-byte file header
//   RT_GROUP_ICON  the icon directory: 6-byte header (0, 1, count), then per image 14 bytes (width,
//                  height, colour count, reserved, planes, bit count, byte count, RT_ICON id)
//   RT_ICON        one image of an .ico file, as stored there (a DIB with its AND mask, or a PNG)
//   RT_DIALOG      the dialog template's text, UTF-8
//   others         the file's bytes unchanged
// Strings are served by LoadStringW only.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The data of a found resource; valid for the whole process, never freed. Null for an unknown HRSRC.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);
// Copies string `id` into the buffer, cut to buffer_max - 1 characters and terminated; returns the
// characters copied. With buffer_max 0 the buffer receives a read-only pointer to the whole string
// (a const WCHAR*) and the string's length is returned. 0 when there is no such string.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int buffer_max);
