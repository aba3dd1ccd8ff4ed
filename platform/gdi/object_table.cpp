// The table behind GDI handles, and the stock objects made on first use.
#include "platform/gdi/object_table.h"

#include <array>
#include <cwchar>
#include <unordered_map>

#include "platform/gdi/brushes.h"

namespace lumiro::platform::gdi {
namespace {

// objects maps a handle value to its object. next is the value the next Insert hands out. stock
// maps a stock index to the handle made for it.
struct Table {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    std::uintptr_t next = 0x10000;
    std::unordered_map<int, std::uintptr_t> stock;
};

Table& TheTable() {
    // Built on first use and never destroyed: handles may be touched by threads that outlive main.
    static Table* table = new Table;
    return *table;
}

// The caller must hold t.mutex. Handle values only increase and are never reused; once next passes
// 0xFFFFFFFF, every insert returns null.
void* InsertLocked(Table& t, std::shared_ptr<Object> object) {
    if (t.next > 0xFFFFFFFFu) return nullptr;
    std::uintptr_t value = t.next++;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<void*>(value);
}

std::shared_ptr<Object> MakeStock(int index) {
    auto brush = [](bool hollow, COLORREF c) {
        auto b = std::make_shared<BrushObject>();
        b->hollow = hollow;
        b->color = c;
        return std::static_pointer_cast<Object>(b);
    };
    auto pen = [](int style, COLORREF c) {
        auto p = std::make_shared<PenObject>();
        p->style = style;
        p->color = c;
        return std::static_pointer_cast<Object>(p);
    };
    auto font = [](LONG height, const wchar_t* face) {
        auto f = std::make_shared<FontObject>();
        f->logfont.lfHeight = height;
        f->logfont.lfWeight = FW_NORMAL;
        f->logfont.lfCharSet = DEFAULT_CHARSET;
        // The logfont starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face
        // name always ends in a null.
        std::wcsncpy(f->logfont.lfFaceName, face, LF_FACESIZE - 1);
        return std::static_pointer_cast<Object>(f);
    };
    // Indices 64 to 94 map to system colours 0 to 30. For example, SYS_COLOR_BRUSH_BASE + 5 is a
    // solid brush of GetSysColor(5). The colour is read once, when the brush is first made.
    if (index >= SYS_COLOR_BRUSH_BASE && index < SYS_COLOR_BRUSH_BASE + 31)
        return brush(false, GetSysColor(index - SYS_COLOR_BRUSH_BASE));
    switch (index) {
        case WHITE_BRUSH: return brush(false, RGB(255, 255, 255));
        case LTGRAY_BRUSH: return brush(false, RGB(192, 192, 192));
        case GRAY_BRUSH: return brush(false, RGB(128, 128, 128));
        case DKGRAY_BRUSH: return brush(false, RGB(64, 64, 64));
        case BLACK_BRUSH: return brush(false, RGB(0, 0, 0));
        case NULL_BRUSH: return brush(true, 0);
        case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
        case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
        case NULL_PEN: return pen(PS_NULL, 0);
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT: return font(-12, L"DejaVu Sans Mono");
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
        case DEFAULT_GUI_FONT: return font(-11, L"MS Shell Dlg");
        case STOCK_BITMAP: {
            auto b = std::make_shared<BitmapObject>();
            b->surface.Resize(1, 1, 0);
            return b;
        }
        // An index with no stock object gives null, and StockHandle then caches nothing for it.
        default: return nullptr;
    }
}

}  // namespace

void* Insert(std::shared_ptr<Object> object) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    return InsertLocked(t, std::move(object));
}

std::shared_ptr<Object> Lookup(const void* handle) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return nullptr;
    return it->second;
}

bool Remove(const void* handle) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // A stock handle stays in the table, yet Remove still reports success for it.
    if (!it->second->stock) t.objects.erase(it);
    return true;
}

// Callers lock this mutex directly around object fields. std::mutex is not recursive, so code
// holding it must not call Insert, Lookup, Remove or StockHandle.
std::mutex& TableMutex() { return TheTable().mutex; }

void* StockHandle(int index) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto found = t.stock.find(index);
    // Repeated calls with the same index return the same handle.
    if (found != t.stock.end()) return reinterpret_cast<void*>(found->second);
    auto object = MakeStock(index);
    if (!object) return nullptr;
    // The object is flagged before it enters the table, so Remove never erases it.
    object->stock = true;
    void* handle = InsertLocked(t, std::move(object));
    // The handle is cached only when the insert succeeded. With a full table the index stays
    // uncached, and a later call tries again.
    if (handle) t.stock.emplace(index, reinterpret_cast<std::uintptr_t>(handle));
    return handle;
}

}  // namespace lumiro::platform::gdi
