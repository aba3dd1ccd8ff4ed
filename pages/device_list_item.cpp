// Device list rows: made from a device record, shown as three lines, read, and drawn.
#include "pages/device_list_item.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pagekit/page_colours.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/win_app.h"
#include "platform/os/text.h"

namespace {

constexpr int ICON_LEFT = 16;
constexpr int ICON_TOP = 12;
constexpr int ICON_SIZE = 32;
constexpr int TEXT_LEFT = 67;
// These are the tops of the three text lines within a row, 14 pixels apart, inside a row
// DEVICE_ITEM_HEIGHT (53) tall.
constexpr int LINE_TOPS[] = {5, 19, 33};
constexpr int LINE_END_MARGIN = 4;  // pixels kept free between a shortened line and the row's edge
constexpr wchar_t LINE_CUT_MARK[] = L"\u2026";
constexpr wchar_t READING_SEPARATOR[] = L", ";

// A field's bytes up to its NUL, never past its width.
std::string FieldBytes(const char* field, std::size_t width) {
    if (field == nullptr) return {};
    // The field need not end in a NUL because memchr looks at `width` bytes only: "HP\0…" of width
    // 32 gives "HP", and a field with no NUL gives all 32 bytes.
    const void* nul = std::memchr(field, 0, width);
    const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    return std::string(field, length);
}

std::wstring Widen(const std::string& bytes) {
    if (bytes.empty()) return {};
    // The first call only measures. The second converts into a buffer of that size, and its count
    // is clamped to 0..n, so a failed conversion yields an empty string.
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::vector<WCHAR> wide(static_cast<std::size_t>(n));
    const int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return std::wstring(wide.data(), static_cast<std::size_t>(std::max(0, std::min(written, n))));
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
    // The prefix of length keep always fits with the mark (zero is taken to fit), and the prefix
    // of length beyond never does. For 10 characters the tests run at 5, then 7 or 2, until the
    // two are adjacent.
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
    // The room is the row's width past the text column, less the margin: a 400-pixel row leaves
    // 400 − 67 − 4 = 329 pixels.
    const std::wstring shown = FitLine(dc, line, static_cast<int>(rc.right - rc.left) - TEXT_LEFT - LINE_END_MARGIN);
    TextOutW(dc, rc.left + TEXT_LEFT, rc.top + top, shown.c_str(), static_cast<int>(shown.size()));
}

}  // namespace

// The field is cut at its NUL, widened from the ANSI code page, and then has its control
// characters blanked, so a line feed from the network cannot break the line.
std::wstring DeviceFieldText(const char* field, std::size_t width) { return lumiro::platform::ControlsAsBlanks(Widen(FieldBytes(field, width))); }

std::unique_ptr<DeviceRow> MakeDeviceRow(const AdapterTable& adapters, int adapter_index, int device_index) {
    // A bad adapter index, or a device index the table's At rejects, yields null rather than a
    // row.
    if (adapter_index < 0 || static_cast<std::size_t>(adapter_index) >= adapters.size()) return nullptr;
    const AdapterRecord& adapter = adapters[static_cast<std::size_t>(adapter_index)];
    const DeviceRecord* record = adapter.table.At(device_index);
    if (record == nullptr) return nullptr;
    auto row = std::make_unique<DeviceRow>();
    // The row keeps its own copy of the record, so it still draws after the table is rebuilt; the
    // live record is reached only through FindRowRecord.
    row->record = *record;
    row->adapter = adapter_index;
    row->device = device_index;
    row->wired = adapter.kind == ADAPTER_KIND_ETHERNET;
    return row;
}

DeviceRowLines DeviceRowText(const DeviceRow& row) {
    const DeviceRecord& d = row.record;
    DeviceRowLines lines;
    lines.line1 = DeviceFieldText(d.product, sizeof d.product);
    std::wstring host = DeviceFieldText(d.hostname, sizeof d.hostname);
    if (host.size() > static_cast<std::size_t>(DEVICE_ITEM_HOSTNAME_CHARS)) host.resize(DEVICE_ITEM_HOSTNAME_CHARS);
    if (!host.empty()) lines.line1 += L" (" + host + L")";
    lines.line2 = TEXT_ITEM_IP + DeviceFieldText(d.ip_addr, sizeof d.ip_addr);
    lines.line3 = TEXT_ITEM_PRINTER + DeviceFieldText(d.cups_product, sizeof d.cups_product);
    return lines;
}

std::wstring DeviceRowReading(const DeviceRow& row) {
    const DeviceRowLines lines = DeviceRowText(row);
    // A screen reader hears the three lines whole, uncut by FitLine, separated by commas.
    return lines.line1 + READING_SEPARATOR + lines.line2 + READING_SEPARATOR + lines.line3;
}

DeviceRecord* FindRowRecord(AdapterTable& adapters, const DeviceRow& row) {
    if (row.adapter < 0 || static_cast<std::size_t>(row.adapter) >= adapters.size()) return nullptr;
    DeviceTable& table = adapters[static_cast<std::size_t>(row.adapter)].table;
    const DeviceRecord* record = table.At(row.device);
    // The MAC must match the row's copy, because after a new search the same indexes may name
    // another device; the pointer returned lets the caller change the live record.
    if (record == nullptr || std::memcmp(record->mac, row.record.mac, sizeof record->mac) != 0) return nullptr;
    return &table.devices[row.device];
}

DeviceItemIcons::DeviceItemIcons() {
    // One icon that fails to load stays null, and rows of that kind are drawn without an icon.
    wired = static_cast<HICON>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_WIRED_ADAPTER), IMAGE_ICON, ICON_SIZE, ICON_SIZE, 0));
    wireless = static_cast<HICON>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_WIRELESS_ADAPTER), IMAGE_ICON, ICON_SIZE, ICON_SIZE, 0));
}

DeviceItemIcons::~DeviceItemIcons() {
    if (wired != nullptr) DestroyIcon(wired);
    if (wireless != nullptr) DestroyIcon(wireless);
}

bool DrawDeviceItem(const DRAWITEMSTRUCT& dis, const DeviceRow* row, const DeviceItemIcons& icons) {
    const bool selected = (dis.itemState & ODS_SELECTED) != 0;
    const int index = static_cast<int>(dis.itemID);
    SetTextColor(dis.hDC, selected ? ITEM_SELECTED_TEXT : ITEM_TEXT);
    // The row is filled before the null check, so even a row with nothing to draw gets its colour:
    // the selected one, else odd itemIDs in one shade and even ones in the other.
    FillRow(dis.hDC, dis.rcItem,
            selected ? ITEM_SELECTED_BACKGROUND : (index % 2 != 0 ? ITEM_ODD_BACKGROUND : ITEM_EVEN_BACKGROUND));
    if (row == nullptr) return false;

    const DeviceRowLines lines = DeviceRowText(*row);
    HICON icon = row->wired ? icons.wired : icons.wireless;
    if (icon != nullptr) DrawIcon(dis.hDC, dis.rcItem.left + ICON_LEFT, dis.rcItem.top + ICON_TOP, icon);
    // Transparent text lets the row's fill show between the letters; the DC's earlier mode is put
    // back afterwards.
    const int mode = SetBkMode(dis.hDC, TRANSPARENT);
    DrawLine(dis.hDC, dis.rcItem, LINE_TOPS[0], lines.line1);
    DrawLine(dis.hDC, dis.rcItem, LINE_TOPS[1], lines.line2);
    DrawLine(dis.hDC, dis.rcItem, LINE_TOPS[2], lines.line3);
    SetBkMode(dis.hDC, mode);
    return true;
}
