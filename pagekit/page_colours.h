// Every colour the pages paint with, in one table: the page greys, the text colours of each page,
// the device list's frame and rows. Written as RGB(red, green, blue); a COLORREF holds them the
// other way round (0x00BBGGRR), so a bare hexadecimal value would read as another colour.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "widgets/picture_ex.h"

// The two page greys: the page's own background (behind static texts, the update page's canvas,
// the main window under the pages) and the grey of the pages' running text. The background is the
// animated picture control's grey, written once below the pages, since the control fills what its
// picture leaves with it and must not show a seam on the page.
inline constexpr COLORREF PAGE_BACKGROUND = PICTURE_BACKGROUND;
inline constexpr COLORREF PAGE_TEXT = RGB(105, 105, 105);
// The title lines in the title band, and the band's own grey where a page fills it (the searching
// popup's title statics).
inline constexpr COLORREF PAGE_TITLE_TEXT = RGB(0, 0, 0);
inline constexpr COLORREF TITLE_BAND_BACKGROUND = RGB(224, 224, 224);

// The start-up page's status line and version label.
inline constexpr COLORREF STARTUP_TEXT = RGB(135, 135, 135);

// The update page's painted texts: labels, versions and state lines; the line that announces the
// new version, a dark olive green.
inline constexpr COLORREF UPDATE_TEXT = RGB(75, 75, 75);
inline constexpr COLORREF UPDATE_FOUND_TEXT = RGB(103, 119, 70);

// The device list: the frame around the list, its white field (also behind the no-device lines),
// and the rows (text, selected row, even and odd rows).
inline constexpr COLORREF LIST_FRAME_PEN = RGB(127, 157, 185);
inline constexpr COLORREF LIST_FIELD = RGB(255, 255, 255);
inline constexpr COLORREF ITEM_TEXT = PAGE_TEXT;
inline constexpr COLORREF ITEM_SELECTED_TEXT = RGB(0, 0, 0);
inline constexpr COLORREF ITEM_SELECTED_BACKGROUND = RGB(185, 187, 96);
inline constexpr COLORREF ITEM_EVEN_BACKGROUND = LIST_FIELD;
inline constexpr COLORREF ITEM_ODD_BACKGROUND = RGB(247, 247, 247);
