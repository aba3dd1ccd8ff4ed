// Helpers of the drawing tests: a memory DC over a small bitmap, and pictures of pixels written as
// rows of letters, compared exactly and printed side by side on mismatch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_test {

// Letters used in pixel pictures; '?' in an expectation matches any colour.
inline const std::map<char, COLORREF>& Legend() {
    // Built once on first call and shared by every caller afterwards. Each letter maps to a
    // distinct colour, so a colour maps back to exactly one letter.
    static const std::map<char, COLORREF> legend = {
        {'.', RGB(255, 255, 255)}, {'#', RGB(0, 0, 0)},       {'r', RGB(255, 0, 0)},   {'g', RGB(0, 255, 0)},
        {'b', RGB(0, 0, 255)},     {'y', RGB(255, 255, 0)},   {'m', RGB(255, 0, 255)}, {'c', RGB(0, 255, 255)},
        {'o', RGB(255, 128, 0)},   {'s', RGB(240, 240, 240)}, {'k', RGB(1, 2, 3)},
    };
    return legend;
}

// Linear reverse lookup over the legend. Any colour not in it becomes '*'. No expectation letter
// equals '*', so PictureIs fails on such a pixel unless the expectation has '?' there.
inline char LetterOf(COLORREF c) {
    for (const auto& [letter, color] : Legend())
        if (color == c) return letter;
    return '*';
}

// A memory DC with its own bitmap selected, filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : m_width(width), m_height(height) {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
        // The DC's previous object is kept so the destructor can put it back before the bitmap is
        // deleted.
        m_previous = SelectObject(m_dc, m_bitmap);
        // Filling through the DC gives the new bitmap a known colour instead of whatever it
        // started with.
        Fill(fill);
    }
    // From a picture of letters (see Legend).
    explicit Canvas(const std::vector<std::string>& picture)
        : Canvas(static_cast<int>(picture.at(0).size()), static_cast<int>(picture.size())) {
        // Width comes from row 0 and height from the row count; picture.at(0) throws on an empty
        // picture. Legend().at throws on a letter outside the legend, including '?', which is
        // meaningful only in expectations.
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) SetPixel(m_dc, x, y, Legend().at(picture[y][x]));
    }
    // The order matters: the bitmap is deselected before it is deleted, and the DC goes last.
    ~Canvas() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // Copies would delete the same DC and bitmap twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    void Fill(COLORREF color) {
        // A fresh brush per call, deleted right after, so Fill leaves nothing selected or leaked.
        HBRUSH brush = CreateSolidBrush(color);
        RECT all{0, 0, m_width, m_height};
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }

    // One string per row, top to bottom, one letter per pixel. For example, a fresh 3x2 canvas
    // gives {"...", "..."}.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < m_height; ++y) {
            std::string row;
            for (int x = 0; x < m_width; ++x) row += LetterOf(At(x, y));
            rows.push_back(row);
        }
        return rows;
    }

    // Pixels that are not `background` outside `box`, and the bounding box of those inside it.
    int CountOutside(const RECT& box, COLORREF background) const {
        // The box is half-open like a RECT: right and bottom are excluded. With box {1,1,3,3},
        // only x and y of 1 and 2 count as inside.
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if ((x < box.left || x >= box.right || y < box.top || y >= box.bottom) && At(x, y) != background) ++n;
        return n;
    }
    RECT InkBox(COLORREF background) const {
        // Starts inverted (left = width, right = 0) so the first ink pixel sets every side. With
        // no ink at all the box stays inverted, {width, height, 0, 0}. One ink pixel at (4,2)
        // gives {4,2,5,3}.
        RECT box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) != background) {
                    // The explicit LONG template argument is needed because the RECT fields are
                    // LONG and x and y are int.
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// Runs to the longer of the two lists, writing a missing row as an empty string. Rows are not
// padded, so the columns shift when row lengths differ.
inline std::string SideBySide(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    std::string out = "got / want:\n";
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i)
        out += "  " + (i < got.size() ? got[i] : std::string()) + "   " + (i < want.size() ? want[i] : std::string()) +
               "\n";
    return out;
}

// Returning an AssertionResult lets EXPECT_TRUE(PictureIs(...)) print both pictures on failure.
// The row count and every row length must match exactly, and only '?' in the expectation matches
// any colour.
inline ::testing::AssertionResult PictureIs(const Canvas& canvas, const std::vector<std::string>& want) {
    auto got = canvas.Picture();
    bool same = got.size() == want.size();
    // The loop tests `same` in its condition, so it stops at the first difference.
    for (size_t y = 0; same && y < got.size(); ++y) {
        same = got[y].size() == want[y].size();
        for (size_t x = 0; same && x < got[y].size(); ++x) same = want[y][x] == '?' || got[y][x] == want[y][x];
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << SideBySide(got, want);
}

inline std::vector<std::uint8_t> ReadDataFile(const std::string& name) {
    // The directory comes from the LUMIRO_GDI_TEST_DATA macro. Binary mode keeps the bytes
    // untranslated.
    std::ifstream in(std::string(LUMIRO_GDI_TEST_DATA) + "/" + name, std::ios::binary);
    // If the file cannot be opened, both iterators are already at the end, so the result is an
    // empty vector and no error is raised.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace gdi_test
