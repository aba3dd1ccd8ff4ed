// CRouter: the device list page (page 0). It lists every device of every adapter record, one item
// per device and adapter, searches whenever it is shown and no device is known (and after "재 검색"),
// showing its searching popup while the discovery worker runs, and hands the chosen item to the
// printer connection.
#pragma once

#include <memory>
#include <vector>

#include "pages/device_list_item.h"
#include "pages/searching_popup.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/dialog.h"
#include "printing/queue_repair.h"

class CPrevMgr;
class CUIThread;

inline constexpr UINT IDD_ROUTER = 138;
inline constexpr int IDC_ROUTER_CONNECT = 1002;
inline constexpr int IDC_ROUTER_SEARCH_AGAIN = 1022;
inline constexpr int IDC_ROUTER_LIST = 1019;
inline constexpr int IDC_ROUTER_HINT = 1025;
inline constexpr int IDC_ROUTER_TITLE = 1056;
inline constexpr int IDC_ROUTER_SUBTITLE = 1057;
inline constexpr int IDC_ROUTER_NONE_LINE1 = 1193;
inline constexpr int IDC_ROUTER_NONE_LINE2 = 1194;
inline constexpr int IDC_ROUTER_NONE_LINE3 = 1195;

inline constexpr const wchar_t* TEXT_ROUTER_CANCEL = L"취소";
inline constexpr const wchar_t* TEXT_ROUTER_SEARCH_AGAIN = L"재 검색";
inline constexpr const wchar_t* TEXT_ROUTER_TITLE = L"Lumiro 검색 리스트";
inline constexpr const wchar_t* TEXT_ROUTER_SUBTITLE = L"프린터 서버가 설정된 Lumiro 리스트";
inline constexpr const wchar_t* TEXT_ROUTER_NONE_LINE1 = L"프린터 서버가 설정된 Lumiro 제품이 검색되지 않습니다.";
inline constexpr const wchar_t* TEXT_ROUTER_NONE_LINE2 =
    L"PC와 Lumiro 프린터 서버가 네트워크에 정상적으로 연결되어 있는지 확인 후";
inline constexpr const wchar_t* TEXT_ROUTER_NONE_LINE3 = L"'재검색' 버튼을 클릭합니다.";
inline constexpr const wchar_t* TEXT_ROUTER_HINT =
    L"더블클릭을 하시면 선택한 Lumiro 제품에 연결된 프린터를 PC에 추가합니다.";
inline constexpr const wchar_t* TEXT_ROUTER_NOTHING_CHOSEN = L"선택된 Lumiro이 없습니다.";

// Ownership: made by the page manager with the other pages and kept until the process ends; its
// window is a child of the main window. It keeps the manager that made it (its adapter table, its
// link object, its chrome) and reaches it through no global. Threading: user-interface thread only.
// During a search the worker writes the adapter table while this thread sits in the popup's modal
// loop; the page reads the table only after the worker has said the search is over, that loop has
// ended and the worker's thread has returned.
class CRouter : public CDialog {
public:
    explicit CRouter(CPrevMgr& manager);
    ~CRouter() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Handler of WM_START_SEARCH: searches when no adapter record holds a device, then fills the
    // list. Returns 0.
    LRESULT RefreshDeviceList();
    // Rebuilds the list box from the adapter table, or shows the no-device state.
    void FillDeviceList();
    // A double click on an item or "선택 프린터 연결": records the chosen item and posts
    // WM_CONNECT_PRINTER to the page.
    void ConnectSelectedPrinter();

    // The popup this page shows while it searches (its window exists only then).
    const CWait& SearchingPopup() const { return m_wait; }

    int m_nDotCount = 0;  // progress dots of the printer connection's text
    HFONT m_hPageFont = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    afx_msg void OnQuitButton();
    afx_msg void OnSearchAgain();
    afx_msg void OnListDoubleClick();
    afx_msg void OnConnectButton();
    afx_msg LRESULT OnStartSearch(WPARAM, LPARAM);
    afx_msg LRESULT OnSearchDone(WPARAM, LPARAM);
    afx_msg LRESULT OnConnectPrinter(WPARAM, LPARAM);
    afx_msg LRESULT OnPrinterDlgFound(WPARAM, LPARAM);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    // Runs one search: the worker on its thread, the popup's modal loop here, then the worker's end.
    void Search();
    int DeviceCount() const;
    // Tells the person, one message box each, about queues pointed at a box's new address.
    void ReportRepairs(const std::vector<QueueRepair>& repairs);
    HWND List() const { return ::GetDlgItem(m_hWnd, IDC_ROUTER_LIST); }

    CPrevMgr& m_manager;
    CWait m_wait;
    CUIThread* m_pThread = nullptr;
    std::unique_ptr<DeviceItemIcons> m_pIcons;
    std::vector<std::unique_ptr<DeviceRow>> m_rows;  // one per list item, in the items' order
    bool m_bAwaitListPaint = false;  // a search has filled the list; its first row is not drawn yet
};
