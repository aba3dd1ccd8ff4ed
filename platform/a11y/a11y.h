// What assistive technologies read: the platform's windows on the desktop's accessibility bus
// (AT-SPI, through ATK and its bridge, as GTK programs are), and the small part pages call to name
// what they paint instead of a control.
//
// StartAccessibility runs on the thread that runs the program's windows (the UI thread) and serves
// the bus from that thread's message waits; everything the bridge asks is answered there. Until an
// assistive technology is on (the session's org.a11y.Status says so, or LUMIRO_A11Y=on), nothing
// but a small watch runs; with no session bus at all, nothing runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace lumiro::a11y {

// How StartAccessibility decided; for tests and the start-up report.
enum class BridgeMode {
    Off,       // LUMIRO_A11Y=off or NO_AT_BRIDGE, or no session bus to ask
    Watching,  // waiting for org.a11y.Status to say that an assistive technology is on
    Up,        // on the accessibility bus
};

// On the UI thread, after the display has started. Never waits for the bus.
BridgeMode StartAccessibility();
// On the UI thread, before the display stops.
void StopAccessibility();
BridgeMode CurrentBridgeMode();

// A text or a button that a window paints itself, in the window's client coordinates.
enum class PaintedKind {
    Label,       // read as a label with its text
    PushButton,  // a push button with a "click" action that clicks its centre as the mouse would
};
enum class Liveness {
    Quiet,   // a change is noted (its name changes)
    Polite,  // a change is also announced, as a screen reader speaks a status line
};
struct PaintedText {
    std::wstring text;
    RECT rect{};
    PaintedKind kind = PaintedKind::Label;
    Liveness live = Liveness::Quiet;
};

// Names what `window` paints, as one named set (a page may have several: its title band, its own
// texts); a set given again replaces the earlier one, an empty one removes it. Sets are read in the
// order they were first given, before the window's child controls. Any thread; the sets go with the
// window when it is destroyed.
void NamePaintedTexts(HWND window, std::string_view set, std::vector<PaintedText> texts);

// What a reader says for a window beyond its own text: a name for a window without a title (an
// untitled popup with one is read as a dialog, "the popup's line"), and a description (a page's
// title as its name and its subtitle or main line as its description, as an assistant's page is
// read). Empty texts remove them. Any thread; forgotten when the window is destroyed.
void DescribeWindow(HWND window, std::wstring name, std::wstring description);
// A value read together with the label that captions it (labelled-by and label-for), as a field
// on a form is: "IP주소 10.77.0.11". Any thread.
void RelateLabel(HWND caption, HWND value);

// The window's own text (a static's) is a line that changes while the person waits: each change is
// read out, as a status line's is. Any thread.
void AnnounceTextChanges(HWND window);

// The keyboard focus is on a painted push button (the first text of the named set), or, with an
// empty set name, on none of the window's painted texts any more. Any thread.
void FocusPaintedText(HWND window, std::string_view set);

// The text a list box item is read by, from the item's own text and its item data (a page whose items
// stand for records of its own reads the record). Without one an item is read by its whole text.
using ItemNamer = std::wstring (*)(const std::wstring& item_text, ULONG_PTR item_data);
void SetListItemNamer(HWND list, ItemNamer namer);

}  // namespace lumiro::a11y
