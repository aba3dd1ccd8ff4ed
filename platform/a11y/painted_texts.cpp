// The registry of painted texts and list item namers.
#include "platform/a11y/painted_texts.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace lumiro::a11y {
namespace {

// One caller-named group of a window's painted texts. A window's texts are its sets laid end to
// end, in the order each set was first given, so a text's index counts every text in the sets
// before it.
struct NamedSet {
    std::string name;
    std::vector<PaintedText> texts;
};

// This one mutex guards all six maps below. The two observers are atomics, so they can be read and
// called after the lock is released.
std::mutex g_mutex;
// Allocated once and never deleted, so no destructor runs on these maps at exit.
std::map<HWND, std::vector<NamedSet>>& Sets() {
    static auto* sets = new std::map<HWND, std::vector<NamedSet>>();
    return *sets;
}
std::map<HWND, ItemNamer>& Namers() {
    static auto* namers = new std::map<HWND, ItemNamer>();
    return *namers;
}
std::map<HWND, detail::WindowWords>& Words() {
    static auto* words = new std::map<HWND, detail::WindowWords>();
    return *words;
}
std::map<HWND, HWND>& Captions() {
    static auto* captions = new std::map<HWND, HWND>();
    return *captions;
}
// The value is only ever set to true here. It is the key's presence that AnnouncesTextChanges
// tests, and only ForgetPaintedTexts removes it.
std::map<HWND, bool>& LiveWindows() {
    static auto* live = new std::map<HWND, bool>();
    return *live;
}
// Holds the set's name, not an index. FocusedPaintedText recomputes the index on each call, so it
// follows the set when earlier sets grow or shrink.
std::map<HWND, std::string>& FocusedSets() {
    static auto* focused = new std::map<HWND, std::string>();
    return *focused;
}
std::atomic<void (*)(HWND)> g_observer{nullptr};
std::atomic<void (*)(HWND, int)> g_focusObserver{nullptr};

// Index of the named set's first text among the window's texts; -1 when it has none. Locked.
int FirstOfSetLocked(HWND window, const std::string& set) {
    // Example: set "a" holds 2 texts and set "b" holds 3. Looking up "b" adds a's 2 to index and
    // returns 2.
    auto it = Sets().find(window);
    if (it == Sets().end()) return -1;
    int index = 0;
    for (const NamedSet& s : it->second) {
        if (s.name == set) return s.texts.empty() ? -1 : index;
        index += static_cast<int>(s.texts.size());
    }
    return -1;
}

}  // namespace

// An empty list removes the named set, or adds nothing if the set is unknown. A new name goes
// after the existing sets, so earlier indexes stay put. A known name is replaced in place. The
// observer runs after the lock is released, even when nothing changed.
void NamePaintedTexts(HWND window, std::string_view set, std::vector<PaintedText> texts) {
    if (window == nullptr) return;
    {
        std::lock_guard lock(g_mutex);
        auto& sets = Sets()[window];
        auto it = std::find_if(sets.begin(), sets.end(), [&](const NamedSet& s) { return s.name == set; });
        if (it == sets.end()) {
            if (!texts.empty()) sets.push_back(NamedSet{std::string(set), std::move(texts)});
        } else if (texts.empty()) {
            sets.erase(it);
        } else {
            it->texts = std::move(texts);
        }
        // Sets()[window] above created the entry, so a window left with no sets is erased rather
        // than kept empty.
        if (sets.empty()) Sets().erase(window);
    }
    if (auto observer = g_observer.load(); observer != nullptr) observer(window);
}

// When both strings are empty the entry is erased, and WordsOf then answers as for a window never
// described.
void DescribeWindow(HWND window, std::wstring name, std::wstring description) {
    if (window == nullptr) return;
    {
        std::lock_guard lock(g_mutex);
        if (name.empty() && description.empty()) Words().erase(window);
        else Words()[window] = detail::WindowWords{std::move(name), std::move(description)};
    }
    // Readers keep what they read: a change is announced as painted texts' changes are.
    if (auto observer = g_observer.load(); observer != nullptr) observer(window);
}

// Keyed by the value window, so a later call for the same value replaces its caption. One caption
// may serve several values; ValueOf returns the first in handle order.
void RelateLabel(HWND caption, HWND value) {
    if (caption == nullptr || value == nullptr) return;
    std::lock_guard lock(g_mutex);
    Captions()[value] = caption;
}

void AnnounceTextChanges(HWND window) {
    if (window == nullptr) return;
    std::lock_guard lock(g_mutex);
    LiveWindows()[window] = true;
}

// An empty set clears the focus and reports -1. A set name with no texts yet also reports -1 but
// stays stored, so FocusedPaintedText finds it once that set's texts are named.
void FocusPaintedText(HWND window, std::string_view set) {
    if (window == nullptr) return;
    int index = -1;
    {
        std::lock_guard lock(g_mutex);
        if (set.empty()) FocusedSets().erase(window);
        else FocusedSets()[window] = std::string(set);
        index = set.empty() ? -1 : FirstOfSetLocked(window, std::string(set));
    }
    if (auto observer = g_focusObserver.load(); observer != nullptr) observer(window, index);
}

void SetListItemNamer(HWND list, ItemNamer namer) {
    if (list == nullptr) return;
    std::lock_guard lock(g_mutex);
    if (namer != nullptr) Namers()[list] = namer;
    else Namers().erase(list);
}

namespace detail {

// A copy made under the lock, so callers can read it without holding the registry.
std::vector<PaintedText> PaintedTextsOf(HWND window) {
    std::lock_guard lock(g_mutex);
    std::vector<PaintedText> out;
    auto it = Sets().find(window);
    if (it == Sets().end()) return out;
    for (const NamedSet& s : it->second) out.insert(out.end(), s.texts.begin(), s.texts.end());
    return out;
}

ItemNamer ItemNamerOf(HWND list) {
    std::lock_guard lock(g_mutex);
    auto it = Namers().find(list);
    return it != Namers().end() ? it->second : nullptr;
}

WindowWords WordsOf(HWND window) {
    std::lock_guard lock(g_mutex);
    auto it = Words().find(window);
    return it != Words().end() ? it->second : WindowWords{};
}

HWND CaptionOf(HWND value) {
    std::lock_guard lock(g_mutex);
    auto it = Captions().find(value);
    return it != Captions().end() ? it->second : nullptr;
}

// A linear scan of every caption entry.
HWND ValueOf(HWND caption) {
    std::lock_guard lock(g_mutex);
    for (const auto& [value, c] : Captions()) {
        if (c == caption) return value;
    }
    return nullptr;
}

bool AnnouncesTextChanges(HWND window) {
    std::lock_guard lock(g_mutex);
    return LiveWindows().count(window) != 0;
}

std::vector<HWND> TextAnnouncingWindows() {
    std::lock_guard lock(g_mutex);
    std::vector<HWND> out;
    for (const auto& [window, on] : LiveWindows()) {
        if (on) out.push_back(window);
    }
    return out;
}

int FocusedPaintedText(HWND window) {
    std::lock_guard lock(g_mutex);
    auto it = FocusedSets().find(window);
    return it != FocusedSets().end() ? FirstOfSetLocked(window, it->second) : -1;
}

void SetPaintedFocusObserver(void (*observer)(HWND window, int index)) { g_focusObserver.store(observer); }

// Clears the window from every role it can hold. That includes its own entries and, in the loop
// below, each entry where it is the caption of another window, so CaptionOf never returns it
// afterwards.
void ForgetPaintedTexts(HWND window) {
    std::lock_guard lock(g_mutex);
    FocusedSets().erase(window);
    LiveWindows().erase(window);
    Sets().erase(window);
    Namers().erase(window);
    Words().erase(window);
    Captions().erase(window);
    // erase returns the next iterator, which keeps the walk valid while entries are removed.
    for (auto it = Captions().begin(); it != Captions().end();) it = it->second == window ? Captions().erase(it) : std::next(it);
}

void SetPaintedTextsObserver(void (*observer)(HWND window)) { g_observer.store(observer); }

}  // namespace detail
}  // namespace lumiro::a11y
