// Writing dialog templates in their text form (CONTROL statements only).
#include <cstdint>
#include <cstdio>

#include "platform/core/dialog_template.h"
#include "platform/core/window_styles.h"

namespace lumiro::platform {
namespace {

// Takes each wchar_t as a whole code point. A value past U+10FFFF or in the surrogate range is
// written as U+FFFD; any other value becomes one to four bytes according to its range. For
// example, U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string* out, wchar_t wc) {
    auto cp = static_cast<uint32_t>(wc);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Produces the quoted string form that the parser reads. Quote, backslash, newline, tab and
// carriage return become backslash escapes, and every other character goes out as UTF-8.
std::string Quote(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'"': out += "\\\""; break;
            case L'\\': out += "\\\\"; break;
            case L'\n': out += "\\n"; break;
            case L'\t': out += "\\t"; break;
            case L'\r': out += "\\r"; break;
            default: AppendUtf8(&out, c);
        }
    }
    return out + "\"";
}

// Writes eight upper-case hex digits after 0x, so 0x1A gives "0x0000001A". The ten characters and
// the terminator fit the buffer.
std::string Hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

}  // namespace

// STYLE is always written as a number, so a parse restores the exact bits rather than the default
// popup style. The optional statements appear only when their field is set. FONT always carries
// weight, italic and charset, so none of them falls back to a default.
std::string FormatDialogTemplate(const DialogTemplate& t) {
    std::string out = "DIALOGEX " + std::to_string(t.x) + ", " + std::to_string(t.y) + ", " + std::to_string(t.cx) +
                      ", " + std::to_string(t.cy) + "\n";
    out += "STYLE " + Hex(t.style) + "\n";
    if (t.ex_style != 0) out += "EXSTYLE " + Hex(t.ex_style) + "\n";
    if (!t.caption.empty()) out += "CAPTION " + Quote(t.caption) + "\n";
    if (!t.class_name.empty()) out += "CLASS " + Quote(t.class_name) + "\n";
    if (!t.font_face.empty()) {
        out += "FONT " + std::to_string(t.point_size) + ", " + Quote(t.font_face) + ", " + std::to_string(t.weight) +
               ", " + (t.italic ? "1" : "0") + ", " + std::to_string(t.charset) + "\n";
    }
    out += "BEGIN\n";
    for (const DialogItemTemplate& item : t.items) {
        // CONTROL starts from WS_CHILD | WS_VISIBLE: what the item lacks of those is taken away.
        std::string style = Hex(item.style);
        // For example, a style of 0x00010000 with neither WS_CHILD nor WS_VISIBLE is written as
        // "0x00010000 | NOT WS_CHILD | NOT WS_VISIBLE".
        if ((item.style & WS_CHILD) == 0) style += " | NOT WS_CHILD";
        if ((item.style & WS_VISIBLE) == 0) style += " | NOT WS_VISIBLE";
        out += "    CONTROL " + Quote(item.text) + ", " + std::to_string(item.id) + ", " + Quote(item.class_name) + ", " +
               style + ", " + std::to_string(item.x) + ", " + std::to_string(item.y) + ", " + std::to_string(item.cx) +
               ", " + std::to_string(item.cy);
        // The extended style is the optional last argument of CONTROL, so it is left out when it
        // is zero.
        if (item.ex_style != 0) out += ", " + Hex(item.ex_style);
        out += "\n";
    }
    out += "END\n";
    return out;
}

}  // namespace lumiro::platform
