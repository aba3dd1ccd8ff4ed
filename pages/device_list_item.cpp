// Device list items: the text built from a device record, read back, and drawn.
#include "pages/device_list_item.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pagekit/page_colours.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/win_app.h"
#include "platform/os/text.h"

namespace {

constexpr wchar_t FIELD_SEPARATOR = L'\n';
constexpr wchar_t KIND_WIRED[] = L"0";
constexpr wchar_t KIND_WIRELESS[] = L"1";
constexpr int ICON_LEFT = 16;
constexpr int ICON_TOP = 12;
constexpr int ICON_SIZE = 32;
constexpr int TEXT_LEFT = 67;
constexpr int LINE_TOPS[] = {5, 19, 33};
constexpr int LINE_END_MARGIN = 4;  // pixels kept free between a shortened line and the row's edge
constexpr wchar_t LINE_CUT_MARK[] = L"\u2026";
// Indexes are at most a few digits; a longer number is not one the page wrote.
constexpr std::size_t MAX_INDEX_DIGITS = 9;

// A field's bytes up to its NUL, never past its width.
std::string FieldBytes(const char* field, std::size_t width) {
    if (field == nullptr) return {};
    const void* nul = std::memchr(field, 0, width);
    const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    return std::string(field, length);
}

std::wstring Widen(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::vector<WCHAR> wide(static_cast<std::size_t>(n));
    const int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return std::wstring(wide.data(), static_cast<std::size_t>(std::max(0, std::min(written, n))));
}

// A hidden index: plain decimal digits only, else -1.
int ParseIndex(const std::wstring& field) {
    if (field.empty() || field.size() > MAX_INDEX_DIGITS) return -1;
    int value = 0;
    for (wchar_t c : field) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

void FillRow(HDC dc, const RECT& rc, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// A line wider than the row would be cut off mid-letter at the row's edge: it is shortened instead
// and ends in "…" inside the row, so that the cut shows (a screen reader still gets the whole text).
std::wstring FitLine(HDC dc, const std::wstring& line, int room) {
    if (TextWidth(dc, line) <= room) return line;
    // The longest start that fits with the mark (widths grow with the length: halve the range).
    std::size_t keep = 0, beyond = line.size();
    while (beyond - keep > 1) {
        const std::size_t mid = keep + (beyond - keep) / 2;
        if (TextWidth(dc, line.substr(0, mid) + LINE_CUT_MARK) <= room) keep = mid;
        else beyond = mid;
    }
    // A UTF-16 pair is never split: its high half alone is no letter.
    if (keep > 0 && line[keep - 1] >= 0xD800 && line[keep - 1] <= 0xDBFF) --keep;
    return line.substr(0, keep) + LINE_CUT_MARK;
}

void DrawLine(HDC dc, const RECT& rc, int top, const std::wstring& line) {
    const std::wstring shown = FitLine(dc, line, static_cast<int>(rc.right - rc.left) - TEXT_LEFT - LINE_END_MARGIN);
    TextOutW(dc, rc.left + TEXT_LEFT, rc.top + top, shown.c_str(), static_cast<int>(shown.size()));
}

}  // namespace

std::wstring DeviceFieldText(const char* field, std::size_t width) { return lumiro::platform::ControlsAsBlanks(Widen(FieldBytes(field, width))); }

std::wstring BuildDeviceItemText(const AdapterRecord& adapter, int device_index, int adapter_index) {
    if (device_index < 0 || device_index >= DEVICE_TABLE_CAPACITY) return {};
    const DeviceRecord& d = adapter.table.devices[device_index];
    std::wstring text = DeviceFieldText(d.product, sizeof d.product);
    std::wstring host = DeviceFieldText(d.hostname, sizeof d.hostname);
    if (host.size() > static_cast<std::size_t>(DEVICE_ITEM_HOSTNAME_CHARS)) host.resize(DEVICE_ITEM_HOSTNAME_CHARS);
    if (!host.empty()) text += L" (" + host + L")";
    text += FIELD_SEPARATOR;
    text += TEXT_ITEM_IP + DeviceFieldText(d.ip_addr, sizeof d.ip_addr);
    text += FIELD_SEPARATOR;
    text += adapter.kind == ADAPTER_KIND_ETHERNET ? KIND_WIRED : KIND_WIRELESS;
    text += FIELD_SEPARATOR;
    text += std::to_wstring(device_index);
    text += FIELD_SEPARATOR;
    text += std::to_wstring(adapter_index);
    text += FIELD_SEPARATOR;
    text += TEXT_ITEM_PRINTER + DeviceFieldText(d.cups_product, sizeof d.cups_product);
    return text;
}

bool ParseDeviceItem(const std::wstring& text, DeviceItem* out) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(FIELD_SEPARATOR, start);
        fields.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos || fields.size() > DEVICE_ITEM_FIELDS) break;
        start = end + 1;
    }
    if (fields.size() != DEVICE_ITEM_FIELDS || out == nullptr) return false;
    out->line1 = fields[0];
    out->line2 = fields[1];
    out->kind = fields[2];
    out->device = ParseIndex(fields[3]);
    out->adapter = ParseIndex(fields[4]);
    out->line3 = fields[5];
    return true;
}

std::wstring DeviceItemReading(const std::wstring& text) {
    DeviceItem item;
    if (!ParseDeviceItem(text, &item)) return text;
    return item.line1 + L", " + item.line2 + L", " + item.line3;
}

DeviceRecord* FindItemRecord(AdapterTable& adapters, const DeviceItem& item) {
    if (item.adapter < 0 || static_cast<std::size_t>(item.adapter) >= adapters.size()) return nullptr;
    DeviceTable& table = adapters[static_cast<std::size_t>(item.adapter)].table;
    const int count = std::clamp(table.count, 0, DEVICE_TABLE_CAPACITY);
    if (item.device < 0 || item.device >= count) return nullptr;
    return &table.devices[item.device];
}

DeviceItemIcons::DeviceItemIcons() {
    wired = static_cast<HICON>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_WIRED_ADAPTER), IMAGE_ICON, ICON_SIZE, ICON_SIZE, 0));
    wireless = static_cast<HICON>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_WIRELESS_ADAPTER), IMAGE_ICON, ICON_SIZE, ICON_SIZE, 0));
}

DeviceItemIcons::~DeviceItemIcons() {
    if (wired != nullptr) DestroyIcon(wired);
    if (wireless != nullptr) DestroyIcon(wireless);
}

bool DrawDeviceItem(const DRAWITEMSTRUCT& dis, const std::wstring& text, const DeviceItemIcons& icons) {
    const bool selected = (dis.itemState & ODS_SELECTED) != 0;
    const int index = static_cast<int>(dis.itemID);
    SetTextColor(dis.hDC, selected ? ITEM_SELECTED_TEXT : ITEM_TEXT);
    FillRow(dis.hDC, dis.rcItem,
            selected ? ITEM_SELECTED_BACKGROUND : (index % 2 != 0 ? ITEM_ODD_BACKGROUND : ITEM_EVEN_BACKGROUND));
    if (text.empty()) return false;

    // A text the page did not write (fewer or more fields) still shows what it has on line 1.
    DeviceItem item;
    if (!ParseDeviceItem(text, &item)) item.line1 = lumiro::platform::ControlsAsBlanks(text);
    HICON icon = item.kind == KIND_WIRED ? icons.wired : icons.wireless;
    if (icon != nullptr) DrawIcon(dis.hDC, dis.rcItem.left + ICON_LEFT, dis.rcItem.top + ICON_TOP, icon);
    const int mode = SetBkMode(dis.hDC, TRANSPARENT);
    DrawLine(dis.hDC, dis.rcItem, LINE_TOPS[0], item.line1);
    DrawLine(dis.hDC, dis.rcItem, LINE_TOPS[1], item.line2);
    DrawLine(dis.hDC, dis.rcItem, LINE_TOPS[2], item.line3);
    SetBkMode(dis.hDC, mode);
    return true;
}
