// The registered resource tables and the Win32 calls that look resources up in them.
#include "res/resource_table.h"

#include <cstring>
#include <cwctype>
#include <mutex>
#include <vector>

namespace lumiro::res {
namespace {

// Win32's codes for a missing resource (core's table of error codes does not carry them).
constexpr DWORD RESOURCE_NAME_NOT_FOUND = 1814;

// Tables register during static initialisation and are only read afterwards; the lock keeps a table
// registered late (a library loaded on another thread) safe all the same.
std::mutex g_mutex;
// Heap-allocated and never deleted, so the list exists before any table's static initialiser
// registers and outlives static destruction.
std::vector<const ResourceModule*>& Modules() {
    static auto* modules = new std::vector<const ResourceModule*>();
    return *modules;
}

// A resource key as passed to the calls: a number, or a name (possibly "#123").
struct Key {
    WORD number = 0;
    const wchar_t* name = nullptr;
};

// Number 0 is rejected. The "#" loop stops once value passes 0xFFFF, so it cannot overflow; "#",
// "#12a", "#0" and "#70000" all fail. A name key points into the caller's string and is used only
// during the call.
bool ToKey(LPCWSTR p, Key* key) {
    if (p == nullptr) return false;
    if (IS_INTRESOURCE(p)) {
        key->number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p));
        return key->number != 0;
    }
    if (p[0] == L'#') {
        unsigned long value = 0;
        const wchar_t* c = p + 1;
        for (; *c >= L'0' && *c <= L'9' && value <= 0xFFFF; ++c) value = value * 10 + static_cast<unsigned long>(*c - L'0');
        if (c == p + 1 || *c != 0 || value == 0 || value > 0xFFFF) return false;
        key->number = static_cast<WORD>(value);
        return true;
    }
    key->name = p;
    return true;
}

// Compares with towupper character by character and matches only if both strings end together, so
// "gif" equals "GIF".
bool NamesEqual(const wchar_t* a, const wchar_t* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
    }
    return *a == *b;
}

// A numbered key matches only numbered entries, and a named key only named ones.
bool Matches(const Key& key, WORD number, const wchar_t* name) {
    if (key.name == nullptr) return name == nullptr && number == key.number;
    return name != nullptr && NamesEqual(key.name, name);
}

// Validates an HRSRC by checking that its address lies inside a registered table. Callers hold
// g_mutex.
bool IsRegisteredEntry(const ResourceEntry* entry) {
    for (const ResourceModule* module : Modules()) {
        if (module->entry_count != 0 && entry >= module->entries && entry < module->entries + module->entry_count) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool RegisterResourceModule(const ResourceModule* module) {
    std::lock_guard lock(g_mutex);
    Modules().push_back(module);
    return true;
}

}  // namespace lumiro::res

using lumiro::res::ResourceEntry;

// The module handle is ignored. The first match in registration order wins, and the returned HRSRC
// is the entry's own address.
HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
    lumiro::res::Key id;
    lumiro::res::Key kind;
    if (!lumiro::res::ToKey(name, &id) || !lumiro::res::ToKey(type, &kind)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(lumiro::res::g_mutex);
    for (const auto* module : lumiro::res::Modules()) {
        for (size_t i = 0; i < module->entry_count; ++i) {
            const ResourceEntry& e = module->entries[i];
            if (lumiro::res::Matches(kind, e.type_number, e.type_name) &&
                lumiro::res::Matches(id, e.id_number, e.id_name)) {
                return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&e));
            }
        }
    }
    SetLastError(lumiro::res::RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
    std::lock_guard lock(lumiro::res::g_mutex);
    if (entry == nullptr || !lumiro::res::IsRegisteredEntry(entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(entry->data);
}

// Returns the pointer unchanged, because the data are static and need no locking.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
    const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
    std::lock_guard lock(lumiro::res::g_mutex);
    if (entry == nullptr || !lumiro::res::IsRegisteredEntry(entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(entry->size);
}

// Nothing is freed; tables live for the whole process.
BOOL FreeResource(HGLOBAL) { return FALSE; }

// A negative buffer_max is rejected. An id above 0xFFFF never matches, and the search stops at the
// first module holding the id.
int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int buffer_max) {
    if (buffer == nullptr || buffer_max < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const lumiro::res::StringEntry* found = nullptr;
    {
        std::lock_guard lock(lumiro::res::g_mutex);
        for (const auto* module : lumiro::res::Modules()) {
            for (size_t i = 0; i < module->string_count && found == nullptr; ++i) {
                if (id <= 0xFFFF && module->strings[i].id == id) found = &module->strings[i];
            }
            if (found != nullptr) break;
        }
    }
    if (found == nullptr) {
        if (buffer_max > 0) buffer[0] = 0;
        SetLastError(lumiro::res::RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (buffer_max == 0) {
        *reinterpret_cast<const WCHAR**>(buffer) = found->text;
        return static_cast<int>(found->length);
    }
    // Copies at most buffer_max - 1 characters. For example, length 10 with buffer_max 5 copies 4
    // characters plus the NUL and returns 4; buffer_max 1 yields an empty string and returns 0.
    const size_t n = found->length < static_cast<size_t>(buffer_max - 1) ? found->length : static_cast<size_t>(buffer_max - 1);
    std::memcpy(buffer, found->text, n * sizeof(WCHAR));
    buffer[n] = 0;
    return static_cast<int>(n);
}
