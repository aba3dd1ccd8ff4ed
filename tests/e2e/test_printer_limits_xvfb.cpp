// Adding a printer cannot hang the wizard: the whole program in the network lab, in a real window on
// a virtual X server, driven with real X input. A box whose printer trickles its answer (the lab's
// server in trickle mode at the box's address) ends in the "does not answer" message within the
// printer's limit; a computer scheduler that accepts and never answers ends in the CUPS message
// within its limit. ("취소" while the add runs is driven on the dialog itself, in
// tests/controls/test_connect_printer_dialog.cpp: in the whole program the dialog is not on the
// screen, hidden by the wizard from version 6 on.)
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/controls/message_box.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/message_box_picture.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/platform/misbehaving_peer.h"
#include "tests/platform/private_cups.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;
using lumiro::platform::Surface;
using Clock = std::chrono::steady_clock;
using lumiro::test::MisbehavingPeer;

constexpr char CONNECT_DIALOG_TITLE[] = "프린터에 연결";

// One box whose printer is at the lab server's own address and port: in trickle mode the server
// answers a printer's request a byte a second and never finishes.
const char* const TRICKLING_BOX = R"([box slow]
mac = 02:4c:10:00:00:09
answer.product = Lumiro N300
answer.hostname = slow
answer.ip_addr = 10.77.0.1
answer.subnet = 255.255.255.0
answer.cups_port = 80
answer.cups_name = Slow Printer
answer.cups_manufacturer = Acme
answer.cups_product = Laser 200
)";

// The wizard on the desktop with `cups_server` as its CUPS, on the device list after its search; the
// main window's id, and the first row's place in *rx, *ry.
std::string OpenDeviceList(const Desktop& desktop, WizardRun& wizard, const std::string& cups_server, int* rx, int* ry) {
    EXPECT_TRUE(wizard.Start("", {}, {"CUPS_SERVER=" + cups_server}));
    const std::string window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    EXPECT_FALSE(window.empty()) << wizard.Errors();
    if (window.empty()) return "";
    EXPECT_TRUE(WaitUntil(40s, [&] { return wizard.Times("device-list") >= 2; })) << wizard.Pages();
    int wx = 0, wy = 0;
    EXPECT_TRUE(desktop.WindowPosition(window, &wx, &wy));
    const bool found = WaitUntil(5s, [&] { return FindSelectedRowOnScreen(desktop, wx, wy, rx, ry); });
    Surface screen;
    if (!found) desktop.Screenshot(&screen, ScreenshotPath("printer-limits-no-row"));
    EXPECT_TRUE(found) << ScreenshotPath("printer-limits-no-row");
    return window;
}

// The message the connect dialog shows when the add failed: its id, once it shows (on version 6 and
// later the wizard keeps the dialog itself out of sight, so the message is the one window of its title).
std::string WaitForFailureMessage(const Desktop& desktop, std::chrono::milliseconds limit) {
    std::string message;
    WaitUntil(limit, [&] {
        const std::vector<std::string> windows = desktop.WindowsNamed(CONNECT_DIALOG_TITLE);
        if (windows.empty()) return false;
        message = windows.back();
        return true;
    });
    return message;
}

// Answers the message with Return, as a person would, again if a key came before the box could take
// it; true once no window of the dialog's title is left.
bool DismissMessage(const Desktop& desktop) {
    return WaitUntil(15s, [&] {
        const std::vector<std::string> windows = desktop.WindowsNamed(CONNECT_DIALOG_TITLE);
        if (windows.empty()) return true;
        desktop.Xdotool("windowactivate --sync " + windows.back() + " key Return");
        std::this_thread::sleep_for(500ms);
        return desktop.WindowsNamed(CONNECT_DIALOG_TITLE).empty();
    });
}

class PrinterLimitsXvfb : public ::testing::Test {
protected:
    // The computer's own scheduler for the wizard, private to the test.
    void StartComputerCups() {
        m_dir = fs::temp_directory_path() / ("lumiro-e2e-limits-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_pc = std::make_unique<lumiro::test::PrivateCups>(m_dir / "pc", 0, std::vector<std::string>{});
        ASSERT_TRUE(m_pc->Started());
    }
    void TearDown() override {
        m_pc.reset();
        std::error_code ec;
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
    std::unique_ptr<lumiro::test::PrivateCups> m_pc;
};

TEST_F(PrinterLimitsXvfb, APrinterThatTricklesItsAnswerEndsInTheMessageWithinItsLimit) {
    LabSetup setup;
    setup.boxes = TRICKLING_BOX;
    setup.update_version = "1.00";  // no newer version: straight to the device list
    setup.update_mode = "trickle";
    LUMIRO_LAB_BODY(setup);
    StartComputerCups();
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    int rx = 0, ry = 0;
    const std::string window = OpenDeviceList(desktop, wizard, m_pc->Socket(), &rx, &ry);
    ASSERT_FALSE(window.empty());

    const Clock::time_point start = Clock::now();
    DoubleClickAt(desktop, rx + 200, ry + 20);
    const std::string message = WaitForFailureMessage(desktop, 40s);
    ASSERT_FALSE(message.empty()) << wizard.Pages() << wizard.Errors();
    // The printer's limit is 15 s for the request, 5 s to connect.
    EXPECT_LT(Clock::now() - start, 25s);
    ExpectMessageBoxSays(desktop, message, L"프린터가 응답하지 않습니다. 프린터 서버의 주소와 프린터 이름을 확인하십시오.",
                         MB_OK | MB_ICONERROR, ScreenshotPath("printer-trickles-message"), L"프린터에 연결");
    EXPECT_GE(CountLogLines(ThisLab().update_log, "request", "POST /printers/Slow"), 1);
    // The wizard let go of the printer's connection.
    EXPECT_TRUE(WaitUntil(5s, [&] { return CountLogLines(ThisLab().update_log, "answer trickle", "client-left") >= 1; }))
        << ReadFile(ThisLab().update_log);
    EXPECT_TRUE(DismissMessage(desktop));
    EXPECT_EQ(0, wizard.Times("detail")) << wizard.Pages();
    EXPECT_EQ("", m_pc->Lpstat("-v"));
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

TEST_F(PrinterLimitsXvfb, ASchedulerThatNeverAnswersEndsInTheCupsMessageWithinItsLimit) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    LUMIRO_LAB_BODY(setup);
    // A scheduler on loopback of the wizard's side that takes every connection and never says a word.
    MisbehavingPeer scheduler(MisbehavingPeer::Way::Silent);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    int rx = 0, ry = 0;
    const std::string window = OpenDeviceList(desktop, wizard, scheduler.Address(), &rx, &ry);
    ASSERT_FALSE(window.empty());

    const Clock::time_point start = Clock::now();
    DoubleClickAt(desktop, rx + 200, ry + 20);
    const std::string message = WaitForFailureMessage(desktop, 60s);
    ASSERT_FALSE(message.empty()) << wizard.Pages() << wizard.Errors();
    // The computer's scheduler has 30 s for a request, 5 s to connect.
    EXPECT_LT(Clock::now() - start, 45s);
    EXPECT_GE(scheduler.Connections(), 1);
    ExpectMessageBoxSays(desktop, message, L"인쇄 시스템(CUPS)에 연결할 수 없습니다. CUPS가 실행 중인지 확인하십시오.",
                         MB_OK | MB_ICONERROR, ScreenshotPath("printer-silent-cups-message"), L"프린터에 연결");
    EXPECT_TRUE(DismissMessage(desktop));
    EXPECT_EQ(0, wizard.Times("detail")) << wizard.Pages();
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

}  // namespace
