// Dialog templates found in the resource table, parsed, and made into dialogs.
#include <gtest/gtest.h>

#include "res/dialog_resource.h"
#include "tests/testkit/probe_window.h"

namespace {

// Ends the dialog during WM_INITDIALOG with the init parameter as its result, so DialogBoxParamW
// returns the lparam passed, for example 42, without waiting for input.
INT_PTR CALLBACK EndAtOnce(HWND hwnd, UINT msg, WPARAM, LPARAM lparam) {
    if (msg == WM_INITDIALOG) {
        EndDialog(hwnd, lparam);
        return TRUE;
    }
    return FALSE;
}

TEST(DialogResourceTest, TemplatesLoadByIdAndMissingOrBrokenOnesFail) {
    lumiro::platform::DialogTemplate tmpl;
    ASSERT_TRUE(lumiro::res::LoadDialogTemplate(nullptr, MAKEINTRESOURCEW(20), &tmpl));
    EXPECT_EQ(tmpl.caption, L"확인 대화 상자");
    ASSERT_EQ(tmpl.items.size(), 3u);
    EXPECT_EQ(tmpl.items[1].id, IDOK);
    EXPECT_EQ(tmpl.items[2].text, L"취소");

    // Template 22 does not load, and 21 fails with ERROR_INVALID_PARAMETER. Either failure stops
    // dialog creation: CreateDialogParamW gives null and DialogBoxParamW gives -1.
    EXPECT_FALSE(lumiro::res::LoadDialogTemplate(nullptr, MAKEINTRESOURCEW(22), &tmpl));
    EXPECT_FALSE(lumiro::res::LoadDialogTemplate(nullptr, MAKEINTRESOURCEW(21), &tmpl));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(22), nullptr, EndAtOnce, 0), nullptr);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(21), nullptr, EndAtOnce, 0), -1);
}

TEST(DialogResourceTest, DialogsAreMadeFromTheirTemplates) {
    // The dialog's buttons need the control classes; a plain class stands in for them here.
    for (LPCWSTR cls : {L"Static", L"Button"}) testkit::RegisterTestClass(cls, DefWindowProcW);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(20), nullptr, EndAtOnce, 42), 42);
    HWND modeless = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(20), nullptr, EndAtOnce, 0);
    ASSERT_NE(modeless, nullptr);
    ASSERT_NE(GetDlgItem(modeless, IDCANCEL), nullptr);
    WCHAR text[16] = {};
    GetWindowTextW(GetDlgItem(modeless, IDCANCEL), text, 16);
    EXPECT_STREQ(text, L"취소");
    DestroyWindow(modeless);
}

}  // namespace
