// The text of a single-line edit control with its caret and selection: every change the keyboard,
// the mouse and the EM_ messages make, apart from drawing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumiro::controls {

// Positions are character indexes from 0 to the text's length. The selection runs between the
// anchor and the caret (either may be first); it is empty when they are equal.
// Ownership: a value, one in each edit control's state.
// Threading: the edit control's window thread, as the rest of its state.
class EditText {
public:
    enum class Motion { Left, Right, Home, End };

    const std::wstring& Text() const { return m_strText; }
    std::size_t Caret() const { return m_nCaret; }
    std::size_t SelectionStart() const { return m_nAnchor < m_nCaret ? m_nAnchor : m_nCaret; }
    std::size_t SelectionEnd() const { return m_nAnchor < m_nCaret ? m_nCaret : m_nAnchor; }
    bool HasSelection() const { return m_nAnchor != m_nCaret; }

    // New text, cut to the limit; caret at the start, nothing selected.
    void SetText(std::wstring_view text, std::size_t limit);
    // EM_SETSEL: start -1 removes the selection (the caret stays); an end below 0 or past the text
    // means the end of the text; the caret goes to `end`.
    void SetSelection(long start, long end);
    // Typing or pasting: replaces the selection with as much of `text` as the limit lets in.
    // Line breaks and other control characters are dropped. True when the text changed.
    bool ReplaceSelection(std::wstring_view text, std::size_t limit);
    // Backspace and Delete: remove the selection, or the character before or after the caret.
    bool DeleteBackward();
    bool DeleteForward();
    // Moves the caret; with `extend` the anchor stays (shift held), else the selection collapses
    // (Left and Right first collapse onto the selection's edge).
    void Move(Motion motion, bool extend);
    void MoveTo(std::size_t position, bool extend);

private:
    std::wstring m_strText;
    std::size_t m_nCaret = 0;
    std::size_t m_nAnchor = 0;
};

}  // namespace lumiro::controls
