// Editing operations on the single-line text.
#include "platform/controls/edit_text.h"

namespace lumiro::controls {

void EditText::SetText(std::wstring_view text, std::size_t limit) {
    // substr stops at the end of the text, so a limit past the length keeps it whole: "abcdef"
    // with limit 4 becomes "abcd".
    m_strText.assign(text.substr(0, limit));
    m_nCaret = m_nAnchor = 0;
}

void EditText::SetSelection(long start, long end) {
    const std::size_t length = m_strText.size();
    // The end is clamped even when start is -1, though only the start-and-end branch uses it:
    // length 5 with SetSelection(2, -1) selects 2..5 with the caret at 5.
    const std::size_t e = (end < 0 || static_cast<std::size_t>(end) > length) ? length : static_cast<std::size_t>(end);
    if (start == -1) {
        m_nAnchor = m_nCaret;
        return;
    }
    const std::size_t s = (start < 0 || static_cast<std::size_t>(start) > length) ? length : static_cast<std::size_t>(start);
    m_nAnchor = s;
    m_nCaret = e;
}

bool EditText::ReplaceSelection(std::wstring_view text, std::size_t limit) {
    std::wstring clean;
    for (wchar_t c : text) {
        // Drops every character below 0x20 (tab, CR, LF among them) and DEL.
        if (c >= 0x20 && c != 0x7F) clean.push_back(c);
    }
    const std::size_t start = SelectionStart();
    const std::size_t removed = SelectionEnd() - start;
    const std::size_t kept = m_strText.size() - removed;
    // Example: 10 characters with 3 selected and limit 12 keep 7, leaving room 5, so an
    // 8-character paste is cut to its first 5. When kept already exceeds the limit, room is 0 and
    // only the removal happens.
    const std::size_t room = limit > kept ? limit - kept : 0;
    if (clean.size() > room) clean.resize(room);
    // Nothing removed and nothing left to insert: the text, caret and anchor stay as they are.
    if (removed == 0 && clean.empty()) return false;
    m_strText.replace(start, removed, clean);
    m_nCaret = m_nAnchor = start + clean.size();
    return true;
}

bool EditText::DeleteBackward() {
    if (!HasSelection()) {
        if (m_nCaret == 0) return false;
        // Turns the character before the caret into a one-character selection. Passing the current
        // length as the limit means the removal can never be refused by the limit.
        m_nAnchor = m_nCaret - 1;
    }
    return ReplaceSelection(L"", m_strText.size());
}

bool EditText::DeleteForward() {
    if (!HasSelection()) {
        if (m_nCaret >= m_strText.size()) return false;
        m_nAnchor = m_nCaret + 1;
    }
    return ReplaceSelection(L"", m_strText.size());
}

void EditText::Move(Motion motion, bool extend) {
    std::size_t to = m_nCaret;
    switch (motion) {
        case Motion::Left:
            // Without shift, Left on a selection only collapses it onto its start; it does not
            // also step back one character.
            if (!extend && HasSelection()) {
                to = SelectionStart();
            } else if (to > 0) {
                --to;
            }
            break;
        case Motion::Right:
            if (!extend && HasSelection()) {
                to = SelectionEnd();
            } else if (to < m_strText.size()) {
                ++to;
            }
            break;
        case Motion::Home: to = 0; break;
        case Motion::End: to = m_strText.size(); break;
    }
    MoveTo(to, extend);
}

void EditText::MoveTo(std::size_t position, bool extend) {
    // Positions past the text are clamped to its end.
    m_nCaret = position > m_strText.size() ? m_strText.size() : position;
    if (!extend) m_nAnchor = m_nCaret;
}

}  // namespace lumiro::controls
