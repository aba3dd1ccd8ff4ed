// Editing a single-line text: typing over selections, the length limit, deleting, caret motion and
// EM_SETSEL's special values.
#include <gtest/gtest.h>

#include "platform/controls/edit_text.h"

namespace {

using lumiro::controls::EditText;
using Motion = EditText::Motion;

// Sets the text before the selection so that the selection's positions are measured against that
// text; every caller here stays far below the 1000 passed to SetText.
EditText Made(const wchar_t* text, long sel_start, long sel_end) {
    EditText t;
    t.SetText(text, 1000);
    t.SetSelection(sel_start, sel_end);
    return t;
}

// Each row types `typed` over the selection under `limit`. For example, "hello" with 1..4 selected
// loses "ell" and gets "X", giving "hXo" with the caret after the X at 2. In the "selection's
// room" row, removing "ab" from "abcde" leaves 3 characters, so a limit of 6 admits all of "xyz".
// In the "cut" row, "abc" under a limit of 5 takes only "de".
TEST(EditTextTest, TypingReplacesTheSelectionWithinTheLimit) {
    struct Case {
        const wchar_t* text;
        long start, end;
        const wchar_t* typed;
        size_t limit;
        const wchar_t* expected;
        size_t caret;
        bool changed;
    } cases[] = {
        {L"", 0, 0, L"abc", 10, L"abc", 3, true},
        {L"hello", 1, 4, L"X", 10, L"hXo", 2, true},
        {L"hello", 4, 1, L"X", 10, L"hXo", 2, true},          // anchor after caret
        {L"abc", 3, 3, L"defg", 5, L"abcde", 5, true},        // cut at the limit
        {L"abcde", 5, 5, L"f", 5, L"abcde", 5, false},        // full
        {L"abcde", 0, 2, L"xyz", 6, L"xyzcde", 3, true},      // the selection's room counts
        {L"ab", 1, 1, L"\r\n\t", 10, L"ab", 1, false},        // control characters dropped
        {L"ab", 1, 1, L"한글", 10, L"a한글b", 3, true},
    };
    // Each row starts from a fresh object, and every message names the text and the typed string
    // so a failure points at its row.
    for (const Case& c : cases) {
        EditText t = Made(c.text, c.start, c.end);
        EXPECT_EQ(t.ReplaceSelection(c.typed, c.limit), c.changed) << c.text << " + " << c.typed;
        EXPECT_EQ(t.Text(), c.expected) << c.text << " + " << c.typed;
        EXPECT_EQ(t.Caret(), c.caret) << c.text << " + " << c.typed;
        // In every row, whether or not the text changed, the result is a collapsed caret.
        EXPECT_FALSE(t.HasSelection());
    }
}

// At position 0 there is nothing behind the caret, so the backward delete reports false and leaves
// "abc" as it is.
TEST(EditTextTest, DeletingAtTheEdgesAndOverSelections) {
    EditText t = Made(L"abc", 0, 0);
    EXPECT_FALSE(t.DeleteBackward());
    EXPECT_TRUE(t.DeleteForward());
    EXPECT_EQ(t.Text(), L"bc");
    // On "bc", position 2 is the end, so the forward delete finds nothing and only the backward
    // one removes "c".
    t.MoveTo(2, false);
    EXPECT_FALSE(t.DeleteForward());
    EXPECT_TRUE(t.DeleteBackward());
    EXPECT_EQ(t.Text(), L"b");

    // With a selection, one backward delete removes the whole range 2..8 ("llo wo"), not one
    // character, and leaves the caret where the range began.
    EditText s = Made(L"hello world", 2, 8);
    EXPECT_TRUE(s.DeleteBackward());
    EXPECT_EQ(s.Text(), L"herld");
    EXPECT_EQ(s.Caret(), 2u);
}

// Moving without extending collapses a selection onto the side the motion points to. Moving with
// extending keeps the anchor at 1 and moves only the caret, so two Rights give 1..3.
TEST(EditTextTest, CaretMotionCollapsesOrExtends) {
    EditText t = Made(L"hello", 1, 4);
    t.Move(Motion::Left, false);  // collapses onto the selection's start
    EXPECT_EQ(t.Caret(), 1u);
    EXPECT_FALSE(t.HasSelection());
    t.Move(Motion::Right, true);
    t.Move(Motion::Right, true);
    EXPECT_EQ(t.SelectionStart(), 1u);
    EXPECT_EQ(t.SelectionEnd(), 3u);
    t.Move(Motion::Right, false);  // collapses onto the end
    EXPECT_EQ(t.Caret(), 3u);
    // End with extending reaches the text's length, 5, from the caret at 3.
    t.Move(Motion::End, true);
    EXPECT_EQ(t.SelectionStart(), 3u);
    EXPECT_EQ(t.SelectionEnd(), 5u);
    t.Move(Motion::Home, false);
    EXPECT_EQ(t.Caret(), 0u);
    t.Move(Motion::Left, false);  // stays at 0
    EXPECT_EQ(t.Caret(), 0u);
    // Positions past the text are clamped to its length.
    t.MoveTo(99, false);
    EXPECT_EQ(t.Caret(), 5u);
}

// In every row the caret lands where the clamped end argument points. For 4,1 the range is ordered
// as 1..4 with the caret at 1. For -5,2 the start becomes the end of the text (5), so the range is
// 2..5 with the caret at 2. An end of -1 means the end of the text.
TEST(EditTextTest, SetSelectionSpecialValues) {
    struct Case {
        long start, end;
        size_t sel_start, sel_end, caret;
    } cases[] = {
        {0, -1, 0, 5, 5},   // all
        {2, 3, 2, 3, 3},
        {4, 1, 1, 4, 1},    // caret at the end argument
        {3, 99, 3, 5, 5},   // past the end: the end
        {-5, 2, 2, 5, 2},   // negative start other than -1: the end
    };
    for (const Case& c : cases) {
        EditText t = Made(L"hello", c.start, c.end);
        EXPECT_EQ(t.SelectionStart(), c.sel_start) << c.start << "," << c.end;
        EXPECT_EQ(t.SelectionEnd(), c.sel_end) << c.start << "," << c.end;
        EXPECT_EQ(t.Caret(), c.caret) << c.start << "," << c.end;
    }
    // A start of -1 drops the range but keeps the caret, which sat at the end argument, 3.
    EditText t = Made(L"hello", 1, 3);
    t.SetSelection(-1, 0);  // deselects, the caret stays
    EXPECT_FALSE(t.HasSelection());
    EXPECT_EQ(t.Caret(), 3u);
}

}  // namespace
