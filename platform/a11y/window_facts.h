// What a window is for a screen reader, read from the window system alone (no ATK): its role, the
// text it is read by, its states and what it can do, the way Windows' standard controls answer
// through their own accessibility. The ATK objects (accessible_object.*) turn these into ATK's terms;
// the mapping is tested here as a table.
//
// Call on any thread: only the window table is read (no message is sent), except where a function
// says it asks the list box, which it does only on the list's own thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

namespace lumiro::a11y::detail {

enum class Role {
    Frame,       // a top-level window that nothing owns (the main window)
    Dialog,      // an owned top-level window with a caption or a modal frame
    Alert,       // a message box
    Notification,  // a line that changes while the person waits (read out as it changes)
    Window,      // any other top-level window (the searching popup)
    Panel,       // a child dialog (a page) or a group box
    PushButton,
    CheckBox,
    RadioButton,
    Label,       // a static with text
    Image,       // a static with a picture, a frame or nothing to read
    Entry,       // an edit
    List,        // a list box
    ListItem,
    Unknown,
};

struct Facts {
    Role role = Role::Unknown;
    std::wstring name;
    std::wstring description;
    bool enabled = false;    // the window and every ancestor are enabled, and no modal box stands over it
    bool visible = false;    // WS_VISIBLE
    bool showing = false;    // visible with every ancestor, and not minimised
    bool focusable = false;
    bool focused = false;    // the focus window of its thread
    bool is_default = false; // a default push button
    bool read_only = false;  // an edit with ES_READONLY
    bool multi_line = false;
    bool password = false;   // an edit with ES_PASSWORD: read as a password field, its text never
    bool active = false;     // a top-level window that is the active window of its thread
    bool modal = false;      // a top-level window whose owner is disabled by it
    bool has_action = false; // "click"
    bool has_text = false;   // the text is readable through the Text interface (edits, labels)
    bool has_selection = false;
    RECT screen{};           // the window rectangle on the screen
};

// Remembers that the window is a message box (it said so with EVENT_SYSTEM_ALERT).
void MarkAlert(HWND hwnd);
void ForgetAlert(HWND hwnd);
bool IsAlert(HWND hwnd);

// Null hwnd or a window that has gone: Role::Unknown and nothing else.
Facts WindowFacts(HWND hwnd);

// The window's text with the mnemonic markers a button or a static shows as underlines removed
// ("&&" reads as "&").
std::wstring StripMnemonics(const std::wstring& text, bool keep_prefix_chars);

// The visible child windows in creation order (what a reader walks), never message-only ones.
std::vector<HWND> VisibleChildren(HWND parent);
// The shown top-level windows of this process, oldest first.
std::vector<HWND> ShownTopLevels();

// A list box's items as a reader sees them; empty unless called on the list's own thread.
struct ListView {
    std::vector<std::wstring> names;  // each item's text through the list's item namer
    int selected = -1;
    int caret = -1;
    int top = 0;
    int rows = 0;        // rows that fit
    int item_height = 0;
};
ListView ReadList(HWND list);

}  // namespace lumiro::a11y::detail
