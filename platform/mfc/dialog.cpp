// CDialog: creation from the resource table, the modal run, OnOK/OnCancel, pre-translation and DDX.
#include "platform/mfc/dialog.h"

#include <vector>

#include "platform/mfc/win_app.h"
#include "res/dialog_resource.h"

namespace {

// The window the dialog is created for: the parent given, else the main window (never itself).
HWND ParentFor(const CWnd* self, CWnd* parent) {
    if (parent == nullptr) parent = AfxGetMainWnd();
    // When the dialog is itself the main window, or there is no main window, the dialog is made
    // without a parent or owner.
    if (parent == nullptr || parent == self) return nullptr;
    return parent->GetSafeHwnd();
}

}  // namespace

// IDOK and IDCANCEL arrive as code-0 commands and go to the virtual OnOK and OnCancel, so
// overrides in derived classes run.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

// The help id starts out the same as the template id. Create keeps a help id that is not zero.
CDialog::CDialog(UINT template_id, CWnd* parent) : m_nIDHelp(template_id), m_nTemplateId(template_id), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    // The window is destroyed only on its own thread. On any other thread the object goes and the
    // window stays.
    if (m_hWnd != nullptr && GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId()) DestroyWindow();
}

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    // Only WM_INITDIALOG is answered here; every other message returns FALSE.
    if (msg != WM_INITDIALOG) return FALSE;
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
    // The object is found only if the creation hook has already subclassed the window. With no
    // CDialog attached, the answer is TRUE.
    return dialog != nullptr ? dialog->OnInitDialog() : TRUE;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
    lumiro::platform::DialogTemplate tmpl;
    // If the template is not found, nothing changes, the template id included.
    if (!lumiro::res::LoadDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEW(template_id), &tmpl)) return FALSE;
    m_nTemplateId = template_id;
    if (m_nIDHelp == 0) m_nIDHelp = template_id;
    return CreateIndirect(tmpl, parent);
}

BOOL CDialog::CreateIndirect(const lumiro::platform::DialogTemplate& tmpl, CWnd* parent) {
    // An object that already has a window cannot make a second one.
    if (m_hWnd != nullptr) return FALSE;
    if (parent != nullptr) m_pParentWnd = parent;
    // The hook binds the next window created to this object, so the messages sent during creation
    // reach it. It is cleared straight after, so later windows are not caught.
    lumiro::platform::SetNextWindowCreationHook([](HWND hwnd, void* self) { static_cast<CDialog*>(self)->SubclassWindow(hwnd); },
                                                this);
    HWND hwnd = CreateDialogIndirectParamW(AfxGetInstanceHandle(), &tmpl, ParentFor(this, parent), AfxDlgProc, 0);
    lumiro::platform::SetNextWindowCreationHook(nullptr, nullptr);
    // If creation failed after the hook had bound a window, the handle is let go so the object
    // does not keep a dead one.
    if (hwnd == nullptr && m_hWnd != nullptr) Detach();
    return hwnd != nullptr ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
    lumiro::platform::DialogTemplate tmpl;
    // If the template is missing, -1 comes back before the owner has been touched.
    if (!lumiro::res::LoadDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nTemplateId), &tmpl)) return -1;
    HWND owner = ParentFor(this, m_pParentWnd);
    // The root of the parent is the window disabled, so a child parent disables the whole
    // top-level window it sits in.
    if (owner != nullptr) owner = ::GetAncestor(owner, GA_ROOT);
    // The owner is re-enabled only if this call disabled it. An owner that was already disabled
    // stays disabled.
    const bool disable = owner != nullptr && ::IsWindowEnabled(owner);
    if (disable) ::EnableWindow(owner, FALSE);
    // Set before creation: an EndDialog in OnInitDialog means the loop never runs.
    m_nModalResult = -1;
    m_bContinueModal = true;
    if (CreateIndirect(tmpl, FromHandle(owner))) {
        // EndDialog clears m_bContinueModal through EndModalLoop. That is how an EndDialog in
        // OnInitDialog keeps the loop from starting.
        if (m_bContinueModal) RunModalLoop(MLF_SHOWONIDLE);
    }
    m_bContinueModal = false;
    if (m_hWnd != nullptr) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // The owner comes back before the dialog goes, and the activation returns to it (hiding the
    // dialog could not hand it over while the owner was still disabled).
    if (disable) ::EnableWindow(owner, TRUE);
    // Activation goes back to the owner only while the dialog is still active or nothing is; a
    // window that has been activated since keeps it.
    if (owner != nullptr && (::GetActiveWindow() == m_hWnd || ::GetActiveWindow() == nullptr)) ::SetActiveWindow(owner);
    if (m_hWnd != nullptr) DestroyWindow();
    // This is -1 unless EndDialog set it, for example when the loop ended on WM_QUIT.
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    // A modal run that is pending or under way is ended. The result is also stored for DoModal to
    // return.
    if (m_bContinueModal || m_bInModalLoop) EndModalLoop(result);
    m_nModalResult = result;
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
    // This first exchange pushes member data into the controls, and it is where DDX_Control binds
    // its members.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // When validation fails, the dialog stays open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // CWnd's pre-translation runs first; the dialog-manager keys are handled only for messages it
    // leaves.
    if (CWnd::PreTranslateMessage(msg)) return TRUE;
    return PreTranslateInput(msg);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL save_and_validate) {
    CDataExchange dx(this, save_and_validate);
    // Overrides call the DDX_ functions, and any Fail among them makes the result FALSE.
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

// WM_NEXTDLGCTL with lParam 0 reads wParam as a direction: 0 moves to the next control and 1 to
// the previous one.
void CDialog::NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* control) {
    // With lParam 1, wParam is the control's handle. A null control does nothing.
    if (control != nullptr) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->GetSafeHwnd()), 1);
}

HWND CDataExchange::PrepareCtrl(int id) {
    // A null dialog and an id with no control both fail the exchange.
    HWND control = m_pDlgWnd != nullptr ? ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), id) : nullptr;
    if (control == nullptr) Fail();
    return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // A control that is already bound is skipped, so repeated UpdateData calls never subclass it
    // twice.
    if (control.GetSafeHwnd() != nullptr) return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (hwnd == nullptr || !control.SubclassWindow(hwnd)) dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, std::wstring& value) {
    HWND hwnd = dx->PrepareCtrl(id);
    // When the control is missing, the exchange has already failed and `value` is left untouched.
    if (hwnd == nullptr) return;
    if (dx->m_bSaveAndValidate) {
        // The buffer holds one slot more than the length, for the terminator: a 5-character text
        // gets 6. Only the n characters actually copied are kept.
        std::vector<WCHAR> buffer(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, 0);
        const int n = ::GetWindowTextW(hwnd, buffer.data(), static_cast<int>(buffer.size()));
        value.assign(buffer.data(), static_cast<size_t>(n));
    } else {
        ::SetWindowTextW(hwnd, value.c_str());
    }
}
