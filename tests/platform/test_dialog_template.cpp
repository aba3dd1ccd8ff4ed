// The text form of dialog templates: what a resource-script-like file gives, its defaults, the
// errors it reports with their lines, and writing a template back.
#include <gtest/gtest.h>

#include "platform/core/dialog.h"
#include "platform/core/dialog_template.h"
#include "platform/core/window_styles.h"

namespace {

using lumiro::platform::DialogTemplate;
using lumiro::platform::DialogTemplateError;
using lumiro::platform::FormatDialogTemplate;
using lumiro::platform::ParseDialogTemplate;

// The text parsed by the first and last tests. The leading # line is taken as a comment, and the
// id 134 before DIALOGEX is accepted. The items cover each shorthand statement, a plain CONTROL,
// and a CONTROL whose class is a bare word and whose text has escapes.
constexpr const char* kSearching = R"(# The searching popup
134 DIALOGEX 0, 0, 347, 210
STYLE DS_SETFONT | WS_POPUP | WS_SYSMENU
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    CONTROL "", 1024, "Static", SS_BLACKFRAME | NOT WS_VISIBLE, 7, 41, 333, 39
    LTEXT "Lumiro 검색", 1056, 11, 7, 218, 8
    DEFPUSHBUTTON "선택 프린터 연결", 1002, 203, 194, 83, 14
    PUSHBUTTON "취소", IDCANCEL, 289, 194, 50, 14, WS_DISABLED
    EDITTEXT 1018, 70, 56, 260, 13, ES_AUTOHSCROLL | ES_READONLY | NOT WS_TABSTOP
    LISTBOX 1019, 12, 43, 327, 121, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP
    GROUPBOX "프린터 정보", IDC_STATIC, 11, 40, 329, 100
    CONTROL "a \"quoted\" line\nand a second", -1, BUTTON, 0x7, 1, 2, 3, 4, WS_EX_TRANSPARENT
END
)";

TEST(DialogTemplateTest, ReadsTheDialogAndEveryControlStatement) {
    DialogTemplate t;
    DialogTemplateError error;
    // On failure, the streamed error line and message show where parsing stopped.
    ASSERT_TRUE(ParseDialogTemplate(kSearching, &t, &error)) << error.line << ": " << error.message;
    EXPECT_EQ(t.style, DS_SETFONT | WS_POPUP | WS_SYSMENU);
    EXPECT_EQ(t.cx, 347);
    EXPECT_EQ(t.cy, 210);
    EXPECT_EQ(t.font_face, L"MS Shell Dlg");
    EXPECT_EQ(t.point_size, 8);
    EXPECT_EQ(t.weight, 400);
    // The fifth FONT value is written in hex and becomes the charset.
    EXPECT_EQ(t.charset, 1);
    // Each statement between BEGIN and END gives one item, in file order.
    ASSERT_EQ(t.items.size(), 8u);

    // Every shorthand statement adds these two bits, so the expected styles below list only what
    // each statement adds on top of them.
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // Row by row: CONTROL's NOT WS_VISIBLE removes the visible bit it would otherwise add, leaving
    // WS_CHILD and the frame style. LTEXT adds WS_GROUP. Both buttons add WS_TABSTOP, and a
    // trailing WS_DISABLED is ORed in. EDITTEXT adds WS_BORDER, and NOT WS_TABSTOP removes its tab
    // stop. LISTBOX adds WS_BORDER among its defaults. IDC_STATIC reads as -1. A bare BUTTON class
    // comes back as "Button", and a ninth number is the extended style.
    const struct {
        int id;
        const wchar_t* cls;
        const wchar_t* text;
        DWORD style;
        DWORD ex_style;
        int x, y, cx, cy;
    } want[] = {
        {1024, L"Static", L"", WS_CHILD | 0x7, 0, 7, 41, 333, 39},
        {1056, L"Static", L"Lumiro 검색", child | WS_GROUP, 0, 11, 7, 218, 8},
        {1002, L"Button", L"선택 프린터 연결", child | WS_TABSTOP | 0x1, 0, 203, 194, 83, 14},
        {IDCANCEL, L"Button", L"취소", child | WS_TABSTOP | WS_DISABLED, 0, 289, 194, 50, 14},
        {1018, L"Edit", L"", child | WS_BORDER | 0x80 | 0x800, 0, 70, 56, 260, 13},
        {1019, L"ListBox", L"", child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | 0x1 | 0x10 | 0x40 | 0x100, 0, 12, 43, 327, 121},
        {-1, L"Button", L"프린터 정보", child | 0x7, 0, 11, 40, 329, 100},
        {-1, L"Button", L"a \"quoted\" line\nand a second", child | 0x7, WS_EX_TRANSPARENT, 1, 2, 3, 4},
    };
    // Indexing want by the parsed count stays in range only because the size was asserted to be 8
    // above.
    for (size_t i = 0; i < t.items.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& item = t.items[i];
        EXPECT_EQ(item.id, want[i].id);
        EXPECT_EQ(item.class_name, want[i].cls);
        EXPECT_EQ(item.text, want[i].text);
        EXPECT_EQ(item.style, want[i].style);
        EXPECT_EQ(item.ex_style, want[i].ex_style);
        EXPECT_EQ(item.x, want[i].x);
        EXPECT_EQ(item.y, want[i].y);
        EXPECT_EQ(item.cx, want[i].cx);
        EXPECT_EQ(item.cy, want[i].cy);
    }
}

TEST(DialogTemplateTest, DefaultsWithoutStyleAndWithAFont) {
    DialogTemplate t;
    // This covers the DIALOG keyword, braces in place of BEGIN and END, no id before the keyword,
    // and no STYLE line. Without STYLE, the style defaults to popup, border and system menu.
    ASSERT_TRUE(ParseDialogTemplate("DIALOG 1, 2, 3, 4\nCAPTION \"t\"\n{\n}\n", &t, nullptr));
    EXPECT_EQ(t.style, WS_POPUP | WS_BORDER | WS_SYSMENU);
    EXPECT_EQ(t.caption, L"t");
    EXPECT_TRUE(t.items.empty());
    // Keywords need not start lines, so the whole template can sit on one line. The same output
    // object is reused for this second parse.
    ASSERT_TRUE(ParseDialogTemplate("DIALOGEX 0,0,1,1 STYLE WS_CHILD FONT 9, \"Tahoma\" BEGIN END", &t, nullptr));
    EXPECT_EQ(t.style, WS_CHILD | DS_SETFONT) << "a font sets DS_SETFONT";
}

TEST(DialogTemplateTest, ErrorsNameTheirLine) {
    const struct {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"", 1, "expected DIALOGEX"},
        {"DIALOGEX 0, 0, 10\nBEGIN\nEND", 2, "expected ','"},
        {"DIALOGEX 0, 0, 10, 10\nSTYLE WS_NOSUCH\nBEGIN\nEND", 2, "unknown style WS_NOSUCH"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  SLIDER \"\", 1, 0, 0, 1, 1\nEND", 3, "unknown control statement SLIDER"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"open, 1, 0, 0, 1, 1\nEND", 3, "unterminated string"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"bad \\q\", 1, 0, 0, 1, 1\nEND", 3, "unknown escape \\q"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"\xC3\x28\", 1, 0, 0, 1, 1\nEND", 3, "string is not valid UTF-8"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"\xE0\x80\x80\", 1, 0, 0, 1, 1\nEND", 3, "string is not valid UTF-8"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"\xF0\x9F\x98\", 1, 0, 0, 1, 1\nEND", 3, "string is not valid UTF-8"},
        {"DIALOGEX 0, 0, 40000, 10\nBEGIN\nEND", 1, "width out of range"},
        {"DIALOGEX 0, 0, -1, 10\nBEGIN\nEND", 1, "width out of range"},
        {"DIALOGEX 0, 0, 99999999999, 10\nBEGIN\nEND", 1, "number too large"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  EDITTEXT 70000, 0, 0, 1, 1\nEND", 3, "control id out of range"},
        {"DIALOGEX 0, 0, 10, 10\nFONT 0, \"x\"\nBEGIN\nEND", 2, "font size out of range"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  CONTROL \"\", 1, SLIDER, 0, 0, 0, 1, 1\nEND", 3, "unknown class SLIDER"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n", 3, "expected a control statement or END"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\nEND", 4, "text after END"},
        {"DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"\", 1, 0, 0, 1, 1 $\nEND", 3, "unexpected character '$'"},
    };
    // The width cases differ. 40000 and -1 are read as numbers and then fail the range check, but
    // 99999999999 fails while it is being read, so its message is "number too large".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DialogTemplate t;
        // A sentinel width is set before each parse so the last check can tell whether a failed
        // parse wrote to the output.
        t.cx = 123;
        DialogTemplateError error;
        EXPECT_FALSE(ParseDialogTemplate(c.text, &t, &error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(t.cx, 123) << "a failed parse leaves the output alone";
    }
}

TEST(DialogTemplateTest, AtMostAThousandControls) {
    std::string text = "DIALOGEX 0, 0, 10, 10\nBEGIN\n";
    for (int i = 0; i < 1001; ++i) text += "LTEXT \"\", 1, 0, 0, 1, 1\n";
    text += "END\n";
    DialogTemplate t;
    DialogTemplateError error;
    EXPECT_FALSE(ParseDialogTemplate(text, &t, &error));
    EXPECT_EQ(error.message, "too many controls");
    EXPECT_EQ(error.line, 1003);
}

TEST(DialogTemplateTest, WritingAndReadingBackGivesTheSameTemplate) {
    DialogTemplate t;
    ASSERT_TRUE(ParseDialogTemplate(kSearching, &t, nullptr));
    // The caption holds a backslash and a tab, which the formatter has to write in a form the
    // parser reads back unchanged.
    t.caption = L"캡션 \\ with\ttab";
    t.class_name = L"MyDialog";
    t.ex_style = WS_EX_APPWINDOW;
    // Clearing WS_CHILD gives the first item a style the statement defaults cannot produce, since
    // the first test shows CONTROL adding WS_CHILD. The written text therefore has to state the
    // missing bit itself.
    t.items[0].style &= ~WS_CHILD;
    DialogTemplate back;
    const std::string text = FormatDialogTemplate(t);
    DialogTemplateError error;
    ASSERT_TRUE(ParseDialogTemplate(text, &back, &error)) << error.line << ": " << error.message << "\n" << text;
    // The text comparison covers every written field. The direct checks below also catch a field
    // the formatter drops, since such a field would vanish from both texts alike.
    EXPECT_EQ(FormatDialogTemplate(back), text);
    EXPECT_EQ(back.caption, t.caption);
    ASSERT_EQ(back.items.size(), t.items.size());
    for (size_t i = 0; i < t.items.size(); ++i) {
        EXPECT_EQ(back.items[i].style, t.items[i].style) << i;
        EXPECT_EQ(back.items[i].text, t.items[i].text) << i;
    }
}

}  // namespace
