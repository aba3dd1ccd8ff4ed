// The connect and log-in dialogs drawn by the test with the window system's GDI.
#include "tests/testkit/dialog_reference.h"

#include <algorithm>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/os/text.h"
#include "tests/testkit/drawn_picture.h"

namespace testkit {
namespace {

// These layout sizes are in pixels. CAPTION_BAND is the height of the caption strip at the top,
// and FOOTER is the height of the button strip at the bottom.
constexpr int CAPTION_BAND = 30;
constexpr int CAPTION_INSET = 12;
constexpr int FOOTER = 46;
constexpr int MARGIN = 20;
constexpr int LINE = 18;
constexpr int FIELD_HEIGHT = 24;
constexpr int FIELD_INSET = 4;  // the border and the margin before a field's text
constexpr int BUTTON_W = 88, BUTTON_H = 26, BUTTON_GAP = 8, BUTTON_RIGHT = 12;

constexpr COLORREF WHITE = RGB(255, 255, 255);
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF BORDER = RGB(128, 128, 128);
constexpr COLORREF BAND_LINE = RGB(213, 213, 213);
constexpr COLORREF FOOTER_FACE = RGB(240, 240, 240);
constexpr COLORREF FIELD_BORDER = RGB(122, 122, 122);
constexpr COLORREF FOCUS_BORDER = RGB(0, 120, 215);
constexpr COLORREF DISABLED_BORDER = RGB(191, 191, 191);
constexpr COLORREF DISABLED_FIELD_TEXT = RGB(109, 109, 109);
constexpr COLORREF BUTTON_FACE = RGB(225, 225, 225);
constexpr COLORREF BUTTON_BORDER = RGB(173, 173, 173);
constexpr COLORREF DISABLED_FACE = RGB(204, 204, 204);
constexpr COLORREF DISABLED_BUTTON_TEXT = RGB(131, 131, 131);
constexpr COLORREF RETRY_TEXT = RGB(192, 0, 0);

// Each call creates and deletes its own brush, so repeated drawing leaves no GDI brush behind.
void Fill(HDC dc, RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Frame(HDC dc, RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// The footer's two buttons, the confirming one first.
void AddButtons(DialogLook* look, const wchar_t* confirm, bool confirm_enabled) {
    // The buttons are centred vertically in the footer. For a 200-pixel dialog, top = 200 - 46 +
    // (46 - 26) / 2 = 164.
    const int top = look->height - FOOTER + (FOOTER - BUTTON_H) / 2;
    // The pair is right-aligned. For a width of 460, left = 460 - 12 - 176 - 8 = 264, and cancel
    // spans 360 to 448, leaving 12 pixels at the right.
    const int left = look->width - BUTTON_RIGHT - 2 * BUTTON_W - BUTTON_GAP;
    DialogPart ok{DialogPart::Kind::DefaultButton, {left, top, left + BUTTON_W, top + BUTTON_H}, confirm};
    ok.enabled = confirm_enabled;
    const int cancel_left = left + BUTTON_W + BUTTON_GAP;
    look->parts.push_back(ok);
    // The cancel button is always enabled and never the default.
    look->parts.push_back({DialogPart::Kind::Button, {cancel_left, top, cancel_left + BUTTON_W, top + BUTTON_H}, L"취소"});
}

void DrawField(HDC dc, const DialogPart& p) {
    Fill(dc, p.place, WHITE);
    // Disabled takes precedence over focused when the border colour is chosen.
    Frame(dc, p.place, !p.enabled ? DISABLED_BORDER : p.focused ? FOCUS_BORDER : FIELD_BORDER);
    // A password field shows one U+25CF per character, so only its length is visible.
    const std::wstring shown = p.kind == DialogPart::Kind::PasswordField ? std::wstring(p.text.size(), L'\x25CF') : p.text;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int x = p.place.left + FIELD_INSET;
    // The text is centred inside the one-pixel border. For example, a tmHeight of 16 gives y = top
    // + 1 + (22 - 16) / 2 = top + 4.
    const int y = p.place.top + 1 + (FIELD_HEIGHT - 2 - tm.tmHeight) / 2;
    SetTextColor(dc, p.enabled ? BLACK : DISABLED_FIELD_TEXT);
    TextOutW(dc, x, y, shown.c_str(), static_cast<int>(shown.size()));
    if (p.focused) {
        SIZE size{};
        // The caret index is clamped to the shown length, so a caret past the end sits after the
        // last character. It is drawn as a 1-pixel black bar the height of the font.
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(std::min(p.caret, shown.size())), &size);
        Fill(dc, RECT{x + size.cx, y, x + size.cx + 1, y + tm.tmHeight}, BLACK);
    }
}

void DrawButton(HDC dc, const DialogPart& p) {
    const bool confirms = p.kind == DialogPart::Kind::DefaultButton;
    const COLORREF border = !p.enabled ? DISABLED_BORDER : confirms ? FOCUS_BORDER : BUTTON_BORDER;
    Fill(dc, p.place, p.enabled ? BUTTON_FACE : DISABLED_FACE);
    Frame(dc, p.place, border);
    // An enabled default button gets a second frame one pixel inside the first, which makes its
    // blue border two pixels wide.
    if (confirms && p.enabled) Frame(dc, RECT{p.place.left + 1, p.place.top + 1, p.place.right - 1, p.place.bottom - 1}, border);
    if (p.focused && p.enabled) {
        RECT focus{p.place.left + 3, p.place.top + 3, p.place.right - 3, p.place.bottom - 3};
        // The dotted focus rectangle is inset 3 pixels and drawn only on enabled buttons.
        DrawFocusRect(dc, &focus);
    }
    SetTextColor(dc, p.enabled ? BLACK : DISABLED_BUTTON_TEXT);
    RECT r = p.place;
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawTextW(dc, p.text.c_str(), static_cast<int>(p.text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

DialogLook ConnectDialogLook(const std::wstring& address, bool adding) {
    // The parts are added top to bottom, and the two buttons come last.
    DialogLook look{460, 200, L"프린터에 연결", {}};
    int top = CAPTION_BAND + 14;
    look.parts.push_back({DialogPart::Kind::Text, {MARGIN, top, 460 - MARGIN, top + LINE}, L"연결할 프린터의 주소를 입력하십시오."});
    top += LINE;
    look.parts.push_back(
        {DialogPart::Kind::Text, {MARGIN, top, 460 - MARGIN, top + LINE}, L"예: http://192.168.0.1:631/printers/프린터"});
    top += LINE + 8;
    DialogPart field{DialogPart::Kind::Field, {MARGIN, top, 460 - MARGIN, top + FIELD_HEIGHT}, address};
    // While adding, the field and the confirm button are disabled and the field loses the focus.
    field.enabled = !adding;
    field.focused = !adding;  // the dialog opens with the focus in the field
    // A caret at 0 is drawn before the first character.
    field.caret = 0;
    look.parts.push_back(field);
    AddButtons(&look, L"연결", !adding);
    return look;
}

DialogLook LogInDialogLook(const std::wstring& server, const std::wstring& user, bool retry) {
    DialogLook look{460, 268, L"인증 필요", {}};
    // The field column starts at 110. label_dy = (24 - 18) / 2 = 3 centres an 18-pixel label line
    // against a 24-pixel field.
    const int right = 460 - MARGIN, field = MARGIN + 90, label_dy = (FIELD_HEIGHT - LINE) / 2;
    int top = CAPTION_BAND + 12;
    // This text gets two lines of height so it can wrap within the part's width.
    look.parts.push_back({DialogPart::Kind::Text, {MARGIN, top, right, top + 2 * LINE},
                          L"프린터를 추가하려면 프린터를 관리할 수 있는 사용자의 이름과 암호가 필요합니다."});
    top += 2 * LINE + 4;
    look.parts.push_back({DialogPart::Kind::Text, {MARGIN, top, right, top + LINE}, L"서버: " + server});
    top += LINE + 8;
    look.parts.push_back({DialogPart::Kind::Text, {MARGIN, top + label_dy, field, top + label_dy + LINE}, L"사용자 이름:"});
    look.parts.push_back({DialogPart::Kind::Field, {field, top, right, top + FIELD_HEIGHT}, user});
    top += FIELD_HEIGHT + 8;
    look.parts.push_back({DialogPart::Kind::Text, {MARGIN, top + label_dy, field, top + label_dy + LINE}, L"암호:"});
    DialogPart password{DialogPart::Kind::PasswordField, {field, top, right, top + FIELD_HEIGHT}, L""};
    password.focused = true;
    look.parts.push_back(password);
    top += FIELD_HEIGHT + 4;
    // On retry, a red line sits 4 pixels below the password field.
    if (retry)
        look.parts.push_back({DialogPart::Kind::Text, {MARGIN, top, right, top + LINE},
                              L"이름이나 암호가 맞지 않거나 프린터를 관리할 권한이 없습니다. 다시 입력하십시오.", RETRY_TEXT});
    // Unlike the connect dialog, the confirm button here is always enabled.
    AddButtons(&look, L"확인", true);
    return look;
}

lumiro::platform::Surface DrawDialog(const DialogLook& look) {
    Canvas canvas(look.width, look.height);
    HDC dc = canvas.Dc();
    const RECT all{0, 0, look.width, look.height};
    // The order matters. The white body comes first, then the footer face and the one-pixel line
    // under the caption band. The outer border is drawn last, so it stays on top of the footer's
    // edges.
    Fill(dc, all, WHITE);
    Fill(dc, RECT{0, look.height - FOOTER, look.width, look.height}, FOOTER_FACE);
    Fill(dc, RECT{0, CAPTION_BAND, look.width, CAPTION_BAND + 1}, BAND_LINE);
    Frame(dc, all, BORDER);
    // One font, -12 in height, serves the caption and every part.
    canvas.UseFont(L"맑은 고딕", -12);
    SetTextColor(dc, BLACK);
    // The caption rectangle starts at y = 1 so its text centres below the top border.
    RECT band{CAPTION_INSET, 1, look.width - CAPTION_INSET, CAPTION_BAND};
    DrawTextW(dc, look.caption.c_str(), static_cast<int>(look.caption.size()), &band,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    for (const DialogPart& p : look.parts) {
        if (p.kind == DialogPart::Kind::Text) {
            // Each text part clears its rectangle to white before its text is drawn.
            Fill(dc, p.place, WHITE);
            SetTextColor(dc, p.colour);
            RECT r = p.place;
            // DT_WORDBREAK wraps long texts inside the part, and DT_NOPREFIX keeps any "&"
            // literal.
            DrawTextW(dc, p.text.c_str(), static_cast<int>(p.text.size()), &r, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        } else if (p.kind == DialogPart::Kind::Field || p.kind == DialogPart::Kind::PasswordField) {
            DrawField(dc, p);
        } else {
            DrawButton(dc, p);
        }
    }
    return canvas.Pixels();
}

std::string CompareDialog(const lumiro::platform::Surface& shown, int left, int top, const DialogLook& look) {
    const lumiro::platform::Surface want = DrawDialog(look);
    const Difference d = Differ(shown, left, top, want);
    if (d.count == 0) return {};
    std::string where = "the frame";
    // The loop does not stop at the first hit, so when parts overlap at the first differing pixel,
    // the last one in the list names it.
    for (const DialogPart& p : look.parts) {
        const POINT at{d.x, d.y};
        if (PtInRect(&p.place, at)) where = "\"" + lumiro::platform::WideToUtf8(p.text) + "\"";
    }
    // A difference outside every part and above the band line is reported as the caption band.
    if (d.y < CAPTION_BAND && where == "the frame") where = "the caption band";
    std::ostringstream said;
    said << "the dialog \"" << lumiro::platform::WideToUtf8(look.caption) << "\" at (" << left << "," << top << ") differs in "
         << d.count << " of " << want.width * want.height << " pixels, first at (" << d.x << "," << d.y << ") in " << where;
    return said.str();
}

}  // namespace testkit
