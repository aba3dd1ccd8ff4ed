// What every page has in common: the title band with its minimise and close buttons, dragging,
// Enter and Escape dropped, the quit question, the shared frame painting, and rescaling at other
// screen resolutions. The title buttons' hover state and images and the pages' grey brush are one
// PageChrome, which the pages share and hand to these functions.
#pragma once

#include <span>

#include "platform/core/types.h"
#include "platform/mfc/dialog.h"

// Title band geometry in page pixels (right and bottom edges excluded).
inline constexpr RECT TITLE_DRAG_BAND = {1, 2, 525, 50};
inline constexpr RECT TITLE_MINIMIZE_BUTTON = {491, 10, 503, 22};
inline constexpr RECT TITLE_CLOSE_BUTTON = {506, 10, 518, 22};
inline constexpr int TITLE_BUTTON_SIZE = 12;

// Resource ids of the shared frame pictures.
inline constexpr UINT IDB_PAGE_BACKGROUND = 210;  // 527 x 347 background with the title band
inline constexpr UINT IDB_MINIMIZE_STRIP = 211;   // two 12 x 12 images: normal, hovered
inline constexpr UINT IDB_CLOSE_STRIP = 212;

inline constexpr const wchar_t* TEXT_CONFIRM_EXIT = L"종료하시겠습니까?";
// What a screen reader calls the title band's two buttons.
inline constexpr const wchar_t* TEXT_TITLE_MINIMIZE = L"최소화";
inline constexpr const wchar_t* TEXT_TITLE_CLOSE = L"닫기";

// What the pages' frames share: the title buttons' hover flags (one pair for every page: the mouse
// is over one page at a time) and images, and the brush behind the pages' grey static texts.
// Ownership: one object, held by the page manager for as long as the pages live; it makes and frees
// its images and brush. Threading: user-interface thread only.
class PageChrome {
public:
    PageChrome();
    ~PageChrome();
    PageChrome(const PageChrome&) = delete;
    PageChrome& operator=(const PageChrome&) = delete;

    int m_bCloseHover = 0;
    int m_bMinHover = 0;
    HBRUSH m_hBkBrush = nullptr;
    HIMAGELIST m_ilClose = nullptr;
    HIMAGELIST m_ilMinimize = nullptr;
};

// TRUE when the point lies in the rectangle, right and bottom edges excluded.
bool InTitleRect(const RECT& rect, POINT point);

// A WM_KEYDOWN of Enter or Escape is used up (TRUE); the caller gives every other message to its
// dialog's standard pre-translation.
BOOL SwallowEnterEscape(const MSG* msg);

// WM_LBUTTONDOWN on a page: minimise button, then close button (asks first), then the drag band.
// The caller passes the message on to default processing afterwards.
void HitTitleButtons(PageChrome& chrome, CPoint point);
// WM_MOUSEMOVE on a page: updates both hover flags and repaints the two buttons of `page`.
void TrackTitleButtonHover(PageChrome& chrome, CWnd* page, CPoint point);
// Draws both title buttons in their current hover state.
void DrawTitleButtons(const PageChrome& chrome, HDC dc);
// The WM_PAINT body of the plain pages: background 210 with the title buttons, copied whole.
void DrawPageFrame(const PageChrome& chrome, HDC paint_dc);

// The static texts of a page whose title lines lie on the title band.
struct PageStaticLines {
    std::span<const int> titles;        // black, nothing filled behind them: the band shows through
    std::span<const int> on_white = {};  // grey on white (lines that lie on the device list's field)
};
// WM_CTLCOLOR of such a page (device list, printer added, failure): every static's text is drawn
// transparent, title lines black, every other line grey on the page's grey (the page manager's
// chrome's brush) unless `lines` puts it on white. Kinds other than CTLCOLOR_STATIC get `page`'s default
// processing.
HBRUSH PageCtlColor(const PageChrome& chrome, CWnd* page, CDC* dc, CWnd* control, UINT kind,
                    const PageStaticLines& lines);

// Names the title band's painted buttons for screen readers ("최소화", "닫기"), as push buttons whose
// click is the mouse's; a page whose minimise box does nothing names only its close button.
enum class TitleButtons { CloseOnly, MinimizeAndClose };
void NameTitleButtons(HWND page, TitleButtons buttons);

// "종료하시겠습니까?" with Yes and No; unless the answer is No, the quit sequence runs.
void ConfirmExit();

// EnumChildWindows callback over every descendant of a page (lParam: the page's HWND), run before
// the page is resized: direct children are moved to the 527 x 347 design and given Tahoma 13.
BOOL CALLBACK RelayoutChildForDpi(HWND child, LPARAM page);

// Loads bitmap `id` of the program's resources into a new image list of 12-pixel images, masked
// with white. Null when the bitmap is missing.
HIMAGELIST LoadTitleButtonImages(UINT id);
