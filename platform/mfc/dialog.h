// CDialog: a dialog made from a dialog resource, modeless (Create) or modal (DoModal), with
// OnInitDialog, OnOK, OnCancel, the dialog manager's keys in PreTranslateMessage, and data exchange
// (DDX_Control binds a control id to a member object).
#pragma once

#include <string>

#include "platform/core/dialog_template.h"
#include "platform/mfc/wnd.h"

class CDialog;

// Handed to DoDataExchange: which way the data go, and the dialog.
// Ownership: on DoDataExchange's caller's stack for one exchange.
// Threading: the dialog's thread.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}
    // The control's handle; null when the dialog has no such control.
    HWND PrepareCtrl(int id);
    // Marks the exchange failed (UpdateData then returns FALSE).
    void Fail() { m_bFailed = true; }

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    bool m_bFailed = false;
};

// Binds control `id` to `control` (subclassing it) the first time; later exchanges leave it alone.
// A missing control fails the exchange.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// The control's text to or from `value`.
void DDX_Text(CDataExchange* dx, int id, std::wstring& value);

// Threading: a dialog is made and run on one thread, whose queue its modal loop pumps; a modal
// dialog run from inside another's loop stacks a loop of its own.
// Ownership: the object is its creator's (a member, a local run modally, or a page the page manager
// keeps); its window goes with it when it is deleted on the window's thread (elsewhere the window
// is only let go).
class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT template_id, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless: from the dialog resource, with `parent` (the main window when null) as the parent
    // of a child dialog or the owner of a popup. FALSE when the template is missing or the dialog
    // cannot be made.
    BOOL Create(UINT template_id, CWnd* parent = nullptr);
    using CWnd::Create;  // the window-class form stays callable on a dialog object
    BOOL CreateIndirect(const lumiro::platform::DialogTemplate& tmpl, CWnd* parent = nullptr);
    // Modal: the owner (the top-level window of the parent, or of the main window) is disabled
    // while the dialog runs; returns EndDialog's result, or -1 when the dialog could not be made
    // or the loop ended otherwise (WM_QUIT, the window destroyed).
    virtual INT_PTR DoModal();
    // Ends a modal loop with `result` (and hides the dialog, as the dialog manager's EndDialog does).
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // The dialog manager's handling of keys and mouse messages of this dialog and its controls.
    BOOL PreTranslateMessage(MSG* msg) override;
    // FALSE: the dialog's data to its controls; TRUE: back from them.
    BOOL UpdateData(BOOL save_and_validate = TRUE);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    // The template to use: the id given to the constructor or to Create.
    UINT m_nIDHelp = 0;
    UINT m_nTemplateId = 0;
    CWnd* m_pParentWnd = nullptr;

    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

// The dialog procedure of framework dialogs: WM_INITDIALOG becomes OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
