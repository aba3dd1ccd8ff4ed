// The page manager: the pages' creation, switching, and the state they share.
#include "pages/page_manager.h"

#include <cstdio>
#include <cstdlib>

#include "pagekit/page_colours.h"
#include "pagekit/page_frame.h"
#include "pagekit/page_shots.h"
#include "appkit/process_state.h"
#include "appkit/startup_report.h"
#include "pages/device_list_page.h"
#include "pages/failure_page.h"
#include "pages/printer_added_page.h"
#include "pages/update_page.h"

CPrevMgr* g_pPrevMgr = nullptr;

namespace {
// Indexed by page index, so this order must match the pages' order in the constructor and in
// PAGE_TEMPLATES.
constexpr const char* PAGE_SHOT_NAMES[PAGE_COUNT] = {"device-list", "detail", "fail", "update"};
}

CPrevMgr::CPrevMgr() {
    // The order of the pages is their index.
    m_pages.push_back(new CRouter(*this));
    m_pages.push_back(new CDetail_Info);
    m_pages.push_back(new CRespFail);
    m_pages.push_back(new CUPDate);
}

CPrevMgr::~CPrevMgr() {
    // The manager owns the pages it created and deletes each one.
    for (CDialog* page : m_pages) delete page;
}

CWpcap& CPrevMgr::Link() const {
    // A missing link object stops the process with a message instead of dereferencing null.
    if (m_pLink == nullptr) [[unlikely]] {
        std::fputs("lumiro-wizard: a search ran without its link object\n", stderr);
        std::abort();
    }
    return *m_pLink;
}

const DeviceRecord* CPrevMgr::ChosenDevice() const {
    // A negative or too-large m_nSelAdapter, such as -1 when nothing is chosen, yields null.
    // FillFields then shows empty IP and model fields.
    if (m_nSelAdapter < 0 || static_cast<std::size_t>(m_nSelAdapter) >= m_adapters.size()) return nullptr;
    return m_adapters[static_cast<std::size_t>(m_nSelAdapter)].table.Chosen();
}

CDialog* CPrevMgr::Page(int index) const {
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)] : nullptr;
}

void CPrevMgr::CreatePages(CWnd* parent) {
    for (int i = 0; i < PAGE_COUNT; ++i) {
        CDialog* page = m_pages[static_cast<size_t>(i)];
        page->Create(PAGE_TEMPLATES[i], parent);
        // Children are re-laid out for DPI before the page is moved to its fixed size.
        if (g_bDpiScaled == 1) {
            EnumChildWindows(page->GetSafeHwnd(), RelayoutChildForDpi, reinterpret_cast<LPARAM>(page->GetSafeHwnd()));
        }
        page->MoveWindow(0, 0, PAGE_WIDTH, PAGE_HEIGHT, TRUE);
        NameTitleButtons(page->GetSafeHwnd(), TitleButtons::MinimizeAndClose);
    }
    // The adapter table is built only after every page window exists.
    BuildAdapterTable();
}

void CPrevMgr::ShowPage(int index) {
    // An out-of-range index is still recorded, and then every page is hidden.
    m_nCurPage = index;
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i) {
        CDialog* page = m_pages[static_cast<size_t>(i)];
        if (i == index) {
            page->ShowWindow(SW_SHOW);
            // Focus is set only when the page's window was created.
            if (page->GetSafeHwnd() != nullptr) page->SetFocus();
            NotePageShown(PAGE_SHOT_NAMES[i]);
            NoteStartupMilestone(PAGE_SHOT_NAMES[i]);
        } else {
            page->ShowWindow(SW_HIDE);
        }
    }
}

void CPrevMgr::BuildAdapterTable() { ::BuildAdapterTable(m_adapters); }
