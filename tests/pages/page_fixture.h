// A wizard shell for page tests on the headless display: an application object, a main window of
// the page size, the page manager with its four pages, and helpers to pump, wait, look and answer
// message boxes. Used by the device list page's tests and by the searching popup's.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "adapters/adapter_inventory.h"
#include "platform/core/surface.h"
#include "platform/mfc/wnd.h"
#include "tests/testkit/modal_watchdog.h"

namespace page_test {

inline constexpr int MAIN_X = 100;
inline constexpr int MAIN_Y = 80;

// The shell without a test fixture (for lab tests, which must set it up inside their lab): makes
// the main window (attached to `main`), the page manager and its pages; StopShell undoes it.
void StartShell(CWnd& main);
void StopShell(CWnd& main);

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Dispatches this thread's messages as the wizard's modal loops do: each goes through the
    // framework's pre-translation (where pages drop Enter and Escape and the dialog manager acts on
    // keys) before it is dispatched.
    void Pump();
    // Dispatches this thread's messages until `done` holds; false after ten seconds (a hang, not a
    // measure of speed), also when the wait ran into a modal loop that did not end (the test has
    // then failed with what was left open).
    bool WaitUntil(const std::function<bool()>& done);
    // The window as shown (children included), after pending paints.
    lumiro::platform::Surface Picture(HWND hwnd);

    HWND Main() const { return m_main.GetSafeHwnd(); }
    CWnd m_main;
    std::unique_ptr<testkit::ModalWatchdog> m_watchdog;
};

// One adapter record of `kind` whose table holds one device per host name given (product
// "Lumiro N<i>", ip "10.0.<adapter>.<i>", printer "Acme Laser <i>").
AdapterRecord AdapterWith(int kind, int adapter_number, int devices);

// Answers the next message box this thread shows with `button` (IDYES, IDNO, IDOK) once it is up,
// and keeps its text in *text. Works from inside the box's own modal loop.
void AnswerNextMessageBox(int button, std::wstring* text = nullptr);
// Whether a message box answered by AnswerNextMessageBox has been seen since the last call.
bool MessageBoxWasAnswered();

}  // namespace page_test
