// The update page: both versions, the offer, the download's progress and its failure.
#include "pages/update_page.h"

#include <cwchar>
#include <string>
#include <vector>

#include "pagekit/page_colours.h"
#include "pagekit/page_frame.h"
#include "pages/page_manager.h"
#include "pagekit/page_painter.h"
#include "pagekit/page_shots.h"
#include "appkit/wizard_messages.h"
#include "platform/a11y/a11y.h"
#include "platform/os/debug_trace.h"
#include "platform/os/sync.h"
#include "update/installer_download.h"
#include "update/package_update.h"  // DOWNLOAD_FAILED_NO_PACKAGE_SERVICE
#include "update/version_check.h"

LUMIRO_TRACE_CHANNEL(pages);

BEGIN_MESSAGE_MAP(CUPDate, CDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_UPDATE_UPDATE, OnUpdate)
    ON_BN_CLICKED(IDC_UPDATE_NEXT, OnNext)
    ON_MESSAGE(WM_DOWNLOAD_FAILED, OnDownloadFailed)
    ON_MESSAGE(WM_UPDATE_PROGRESS, OnUpdateProgress)
END_MESSAGE_MAP()

namespace {

constexpr const wchar_t* TEXT_UPDATE_BUTTON = L"업데이트";
constexpr const wchar_t* TEXT_NEXT_BUTTON = L"다음 >";

constexpr int FONT_A_HEIGHT = 13;
constexpr const wchar_t* FONT_A_FACE = L"Tahoma";
constexpr int FONT_B_HEIGHT = 12;
constexpr const wchar_t* FONT_B_FACE = L"gulim";

enum class Font { A, B };

// The states a painted text shows in, as bits of (1 << state).
constexpr unsigned IN_OFFER = 1u << UPDATE_STATE_OFFER;
constexpr unsigned IN_DOWNLOADING = 1u << UPDATE_STATE_DOWNLOADING;
constexpr unsigned IN_FAILED = 1u << UPDATE_STATE_FAILED;
constexpr unsigned IN_ALL = IN_OFFER | IN_DOWNLOADING | IN_FAILED;

// The page's title, painted in its title band and the name it is read by.
constexpr const wchar_t* TEXT_UPDATE_PAGE_TITLE = L"Lumiro 네트워크 프린터 업데이트";

// Where the new version's text goes; it is painted from g_strNewVersion, not from this table.
constexpr const wchar_t* NEW_VERSION_TEXT = nullptr;

struct PaintedText {
    int x, y;
    Font font;
    COLORREF colour;
    const wchar_t* text;
    unsigned states;
};

// Every text the page paints, in painting order.
constexpr PaintedText PAINTED_TEXTS[] = {
    {24, 75, Font::A, UPDATE_TEXT, L"ㆍ기존 버전", IN_ALL},
    {24, 92, Font::A, UPDATE_TEXT, L"ㆍ신규 버전", IN_ALL},
    {32, 14, Font::B, PAGE_TITLE_TEXT, TEXT_UPDATE_PAGE_TITLE, IN_ALL},
    {142, 75, Font::B, UPDATE_TEXT, APP_VERSION, IN_ALL},
    {142, 92, Font::B, UPDATE_TEXT, NEW_VERSION_TEXT, IN_ALL},
    {24, 254, Font::B, UPDATE_TEXT, L"업데이트 버튼을 클릭하시면 업데이트를 진행합니다.", IN_OFFER},
    {24, 271, Font::B, UPDATE_TEXT, L"업데이트 없이 프로그램을 계속 진행하시려면 다음 버튼을 클릭하시기 바랍니다.", IN_OFFER | IN_FAILED},
    {24, 271, Font::B, UPDATE_TEXT, L"Lumiro 네트워크 프린터 최신 설치파일을 다운로드 중입니다.", IN_DOWNLOADING},
    {24, 254, Font::B, UPDATE_TEXT, L"설치파일 다운로드에 실패하였습니다. 재시도를 하시려면 업데이트 버튼을 클릭하세요.", IN_FAILED},
    {48, 50, Font::B, UPDATE_FOUND_TEXT, L"Lumiro 네트워크 프린터의 신버전이 발견되었습니다.", IN_ALL},
};

// A packaged wizard's update: the package service's progress while it installs, and the reason
// of a failure a person can act on. Painted above the state's lines, only while there is one.
constexpr int NOTE_X = 24;
constexpr int NOTE_Y = 237;
constexpr const wchar_t* TEXT_INSTALLING_FORMAT = L"패키지 서비스가 새 버전을 설치하고 있습니다. (%u%%)";
constexpr const wchar_t* TEXT_NO_PACKAGE_SERVICE =
    L"패키지 서비스(PackageKit)를 찾을 수 없어 새 버전을 설치하지 못했습니다.";
constexpr std::size_t NOTE_BUFFER = 128;
constexpr unsigned PERCENTAGE_LIMIT = 100;

// What the page pictures record when the page changes state in front of the user.
const char* StateShotName(int state) {
    return state == UPDATE_STATE_DOWNLOADING ? "update-downloading" : state == UPDATE_STATE_FAILED ? "update-failed" : "update";
}

}  // namespace

CUPDate::CUPDate() : CDialog(IDD_UPDATE) {
    m_hFontA = CreateFontW(FONT_A_HEIGHT, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, FONT_A_FACE);
    m_hFontB = CreateFontW(FONT_B_HEIGHT, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, FONT_B_FACE);
}

CUPDate::~CUPDate() {
    if (m_hFontA != nullptr) DeleteObject(m_hFontA);
    if (m_hFontB != nullptr) DeleteObject(m_hFontB);
}

void CUPDate::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_UPDATE_PICTURE, m_picture);
}

BOOL CUPDate::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_UPDATE_UPDATE, TEXT_UPDATE_BUTTON);
    SetDlgItemText(IDC_UPDATE_NEXT, TEXT_NEXT_BUTTON);
    if (m_picture.LoadFromResource(IDR_UPDATE_OFFER_GIF)) m_picture.StartAnimation();
    NameTexts();
    lumiro::a11y::DescribeWindow(m_hWnd, TEXT_UPDATE_PAGE_TITLE, L"");
    return TRUE;
}

void CUPDate::ShowPicture(UINT id) {
    m_picture.ClearPicture();
    if (m_picture.LoadFromResource(id)) m_picture.StartAnimation();
}

void CUPDate::EnableButtons(BOOL enable) {
    if (CWnd* update = GetDlgItem(IDC_UPDATE_UPDATE)) update->EnableWindow(enable);
    if (CWnd* next = GetDlgItem(IDC_UPDATE_NEXT)) next->EnableWindow(enable);
}

void CUPDate::EnterState(int state) {
    if (state != m_nState && state != UPDATE_STATE_FAILED) m_strNote.clear();
    m_nState = state;
    NameTexts();
    InvalidateRect(nullptr, TRUE);
    NotePageShown(StateShotName(state));
}

void CUPDate::OnUpdate() {
    TRACE("chosen: update");
    HANDLE thread = CreateThread(nullptr, 0, InstallerDownloadThread, static_cast<CWnd*>(this), 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
    ShowPicture(IDR_UPDATE_DOWNLOADING_GIF);
    EnableButtons(FALSE);
    EnterState(UPDATE_STATE_DOWNLOADING);
    // Without a thread nothing would ever end the download state and both buttons would stay
    // disabled: report it as a failed download, which the user can retry or skip.
    if (thread == nullptr) PostMessage(WM_DOWNLOAD_FAILED, 0, 0);
}

LRESULT CUPDate::OnUpdateProgress(WPARAM percentage, LPARAM) {
    // A late report after the download state has ended says nothing any more.
    if (m_nState != UPDATE_STATE_DOWNLOADING || percentage > PERCENTAGE_LIMIT) return 0;
    wchar_t note[NOTE_BUFFER] = {};
    std::swprintf(note, NOTE_BUFFER, TEXT_INSTALLING_FORMAT, static_cast<unsigned>(percentage));
    if (m_strNote == note) return 0;
    m_strNote = note;
    NameTexts();
    InvalidateRect(nullptr, TRUE);
    return 0;
}

void CUPDate::OnNext() {
    TRACE("chosen: no update, on to the device list");
    PageManager().ShowPage(PAGE_DEVICE_LIST);
}

LRESULT CUPDate::OnDownloadFailed(WPARAM why, LPARAM) {
    m_strNote = why == DOWNLOAD_FAILED_NO_PACKAGE_SERVICE ? TEXT_NO_PACKAGE_SERVICE : L"";
    EnableButtons(TRUE);
    ShowPicture(IDR_UPDATE_FAILED_GIF);
    EnterState(UPDATE_STATE_FAILED);
    return 0;
}

// The texts of the current state for screen readers, where DrawTexts puts them; the lines that
// change with the state are announced when they do. The offer's lines are there when the page
// opens, plain lines read with the page (a reader says a page's lines, not its notifications).
void CUPDate::NameTexts() {
    const unsigned state_bit = 1u << m_nState;
    HDC screen = GetDC(nullptr);
    std::vector<lumiro::a11y::PaintedText> named;
    for (const PaintedText& painted : PAINTED_TEXTS) {
        if ((painted.states & state_bit) == 0) continue;
        const std::wstring text = painted.text != NEW_VERSION_TEXT ? std::wstring(painted.text) : g_strNewVersion;
        HGDIOBJ displaced = SelectObject(screen, painted.font == Font::A ? m_hFontA : m_hFontB);
        SIZE size{};
        GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(screen, displaced);
        const bool changed = painted.states != IN_ALL && m_nState != UPDATE_STATE_OFFER;
        const auto live = changed ? lumiro::a11y::Liveness::Polite : lumiro::a11y::Liveness::Quiet;
        named.push_back({text, RECT{painted.x, painted.y, painted.x + size.cx, painted.y + size.cy}, lumiro::a11y::PaintedKind::Label, live});
    }
    if (!m_strNote.empty()) {
        HGDIOBJ displaced = SelectObject(screen, m_hFontB);
        SIZE size{};
        GetTextExtentPoint32W(screen, m_strNote.c_str(), static_cast<int>(m_strNote.size()), &size);
        SelectObject(screen, displaced);
        named.push_back({m_strNote, RECT{NOTE_X, NOTE_Y, NOTE_X + size.cx, NOTE_Y + size.cy},
                         lumiro::a11y::PaintedKind::Label, lumiro::a11y::Liveness::Polite});
    }
    ReleaseDC(nullptr, screen);
    lumiro::a11y::NamePaintedTexts(m_hWnd, "texts", std::move(named));
}

void CUPDate::DrawTexts(HDC dc) const {
    SetBkMode(dc, TRANSPARENT);
    const unsigned state_bit = 1u << m_nState;
    for (const PaintedText& painted : PAINTED_TEXTS) {
        if ((painted.states & state_bit) == 0) continue;
        const std::wstring text = painted.text != NEW_VERSION_TEXT ? std::wstring(painted.text) : g_strNewVersion;
        const SelectedObject font(dc, painted.font == Font::A ? m_hFontA : m_hFontB);
        SetTextColor(dc, painted.colour);
        TextOutW(dc, painted.x, painted.y, text.c_str(), static_cast<int>(text.size()));
    }
    if (!m_strNote.empty()) {
        const SelectedObject font(dc, m_hFontB);
        SetTextColor(dc, UPDATE_TEXT);
        TextOutW(dc, NOTE_X, NOTE_Y, m_strNote.c_str(), static_cast<int>(m_strNote.size()));
    }
}

void CUPDate::OnPaint() {
    CPaintDC dc(this);
    {
        // The title buttons are those of the page's own picture: this page never lights them.
        const PagePainter page(dc, IDB_UPDATE_BACKGROUND);
        DrawTexts(page);
    }
    // The picture control repaints its current frame over the page.
    if (m_picture.GetSafeHwnd() != nullptr) m_picture.InvalidateRect(nullptr, TRUE);
}

void CUPDate::OnLButtonDown(UINT, CPoint point) {
    HitTitleButtons(PageManager().m_chrome, point);
    if (m_hWnd != nullptr) Default();
}

// The shared hover flags follow the pointer here too (another page shows them), but this page's
// painting does not read them.
void CUPDate::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(PageManager().m_chrome, this, point);
    Default();
}
