// The wizard's main window made in the test, on the headless display, with a private state root
// and runtime folder, and a version check that goes to a server the test chooses (or none).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "app/main_window.h"
#include "pages/page_manager.h"
#include "tests/testkit/state_folder.h"

namespace shell_test {

class ShellTest : public ::testing::Test {
public:
    // A visible message box of this thread (#32770 with the button), or null.
    static HWND FindMessageBox(int button_id);

protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the main window as the application does (modeless here, so the test keeps the thread),
    // which shows the start-up page; the check asks 127.0.0.1:port (0: a port where nothing listens).
    void OpenWizard(int version_port = 0);
    // Dispatches the thread's messages through the framework's pre-translation, as the modal loop
    // does, until the queue is empty.
    void Pump();
    // Pumps until `done` or the time (ms) is up.
    template <typename Done>
    bool PumpUntil(int limit_ms, Done done);
    // Pumps until the start-up page has handed over to a page.
    bool WaitForHandOver();

    HWND Main() const { return m_dlg ? m_dlg->GetSafeHwnd() : nullptr; }
    HWND Page(int index) const { return g_pPrevMgr->Page(index)->GetSafeHwnd(); }
    std::unique_ptr<CVODiriApp> m_app;
    std::unique_ptr<CVODiriDlg> m_dlg;
    std::unique_ptr<testkit::StateFolder> m_state;
};

template <typename Done>
bool ShellTest::PumpUntil(int limit_ms, Done done) {
    for (int waited = 0; waited <= limit_ms; waited += 10) {
        Pump();
        if (done()) return true;
        Sleep(10);
    }
    return false;
}

}  // namespace shell_test
