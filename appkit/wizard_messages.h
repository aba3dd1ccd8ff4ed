// The window messages the parts of the wizard send each other, and the page indices.
#pragma once

#include "platform/core/messages.h"
#include "platform/core/types.h"

// All carry wParam 0 and lParam 0 unless noted.
inline constexpr UINT WM_CONNECT_PRINTER = WM_USER + 1000;     // device list page to itself: add the chosen printer
inline constexpr UINT WM_PRINTER_DLG_FOUND = WM_USER + 1100;   // connect-dialog watcher to the device list page
inline constexpr UINT WM_DOWNLOAD_FAILED = WM_USER + 2000;     // installer download thread to the update page
inline constexpr UINT WM_UPDATE_PROGRESS = WM_USER + 2001;     // package update to the update page; wParam: percentage
inline constexpr UINT WM_TEST_PRINT = WM_USER + 2002;          // printer-added page to itself
inline constexpr UINT WM_TEST_PAGE_STATUS = WM_USER + 2003;    // test-page follower to the printer-added page: a new status
inline constexpr UINT WM_START_SEARCH = WM_USER + 3003;        // device list page to itself: search if nothing is known
inline constexpr UINT WM_SEARCH_DONE = WM_USER + 3004;         // search worker to the device list page: the search is over
inline constexpr UINT WM_VERSION_CHECK_DONE = WM_USER + 4500;  // version check to the start-up page; wParam 1: newer version

static_assert(WM_CONNECT_PRINTER == 0x07E8 && WM_PRINTER_DLG_FOUND == 0x084C && WM_DOWNLOAD_FAILED == 0x0BD0 &&
              WM_TEST_PRINT == 0x0BD2 && WM_START_SEARCH == 0x0FBB && WM_VERSION_CHECK_DONE == 0x1594);

// Indices of the page manager's pages (the start-up page and the searching popup have none).
inline constexpr int PAGE_DEVICE_LIST = 0;
inline constexpr int PAGE_DETAIL = 1;
inline constexpr int PAGE_FAIL = 2;
inline constexpr int PAGE_UPDATE = 3;
inline constexpr int PAGE_COUNT = 4;

// Every page, the main window and the searching popup share this size, in pixels.
inline constexpr int PAGE_WIDTH = 527;
inline constexpr int PAGE_HEIGHT = 347;

// The caption of every message box, the main window's text and the single-instance mutex's name.
inline constexpr const wchar_t* APP_TITLE = L"Lumiro 네트워크 프린터";
